// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/KeyboardControl.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QShortcut>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "qt/QtPanel.h"
#include "qt/QtViews.h"
#include "qt/SizeViewWidget.h"
#include "service/Command.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {

namespace {

// The move and size buttons that the arrow keys stand for, without and with Ctrl.
int tagForArrow(int key, bool control) {
    // Gives -1 for a key that is no arrow; panelKey asks only after isArrow has said yes.
    switch (key) {
        case Qt::Key_Left:
            return control ? TagNarrower : TagLeft;
        case Qt::Key_Right:
            return control ? TagWider : TagRight;
        case Qt::Key_Up:
            return control ? TagTaller : TagUp;
        case Qt::Key_Down:
            return control ? TagShorter : TagDown;
        default:
            return -1;
    }
}

bool isArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

}  // namespace

// Sets up focus first, then the list of controls to disable under a cover, then the shortcuts, and
// installs the event filters last, when everything they use is in place.
KeyboardControl::KeyboardControl(QtPanel& panel) : QObject(&panel), panel_(panel) {
    Ui::KavexTuner& ui = panel_.ui();

    // Reading order is the grid's: row by row, left to right. A tap takes no focus, so a
    // touch screen never shows a focus ring.
    std::vector<std::pair<std::pair<int, int>, QWidget*>> order;
    for (int i = 0; i < ui.panelGrid->count(); ++i) {
        auto* button = qobject_cast<QPushButton*>(ui.panelGrid->itemAt(i)->widget());
        // Spacers and nested layouts in the grid have no widget, and other kinds of widget fail
        // the cast; both are passed over.
        if (button == nullptr) {
            continue;
        }
        int row = 0, column = 0, rows = 0, columns = 0;
        ui.panelGrid->getItemPosition(i, &row, &column, &rows, &columns);
        order.push_back({{row, column}, button});
    }
    // Pairs compare by row and then by column, so (0,2) comes before (1,0).
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* previous = nullptr;
    for (const auto& [place, widget] : order) {
        widget->setFocusPolicy(Qt::TabFocus);
        // Qt takes the tab order as links between two widgets, so each button is tied to the one
        // before it.
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
    // The first control in reading order holds the focus at the start, so that a screen reader
    // names what has it; the arrow keys work from there.
    if (!order.empty()) {
        order.front().second->setFocus(Qt::OtherFocusReason);
    }
    ui.sizeView->setFocusPolicy(Qt::TabFocus);
    ui.bDone->setFocusPolicy(Qt::TabFocus);
    // The page's container holds the focus until the page or its Back can take it.
    ui.infoView->setFocusPolicy(Qt::StrongFocus);
    // These are the buttons a covering view hides; coverChanged disables and enables them as a
    // group. Buttons inside the two covering views are left out, as they must work while the rest
    // are off.
    for (QAbstractButton* control : ui.mainView->findChildren<QAbstractButton*>()) {
        if (!ui.sizeView->isAncestorOf(control) && !ui.infoView->isAncestorOf(control)) {
            panelControls_.emplace_back(control);
        }
    }

    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), panel_.window());
    connect(quit, &QShortcut::activated, this, &KeyboardControl::quit);
    auto* turn = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), panel_.window());
    connect(turn, &QShortcut::activated, this, [this] { panel_.turn(); });

    // The application's filter is needed for keys that land in other windows, such as an alert. An
    // event for one of the three objects below comes through the application's filter first and
    // then through the object's own, unless the first call returned true, so a step that returns
    // false can run twice.
    qApp->installEventFilter(this);
    ui.sizeView->installEventFilter(this);
    ui.infoView->installEventFilter(this);
    panel_.window()->installEventFilter(this);
}

KeyboardControl::~KeyboardControl() {
    qApp->removeEventFilter(this);
}

// A dialog is a window of its own, so its widgets do not count even when the panel is their
// parent.
bool KeyboardControl::owns(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget != nullptr && widget->window() == panel_.window();
}

// Returning true swallows the event. The order of the tests matters: the quit key and the release
// of a held key are dealt with before keys are routed by focus, because both may arrive at a
// widget that does not have the panel's focus.
bool KeyboardControl::eventFilter(QObject* watched, QEvent* event) {
    Ui::KavexTuner& ui = panel_.ui();
    // A window that is minimised or closed hides its views without taking them away.
    const bool shownOrHidden =
        (event->type() == QEvent::Show || event->type() == QEvent::Hide) && !event->spontaneous();
    if (watched == ui.infoView && shownOrHidden) {
        coverChanged(ui.infoView);
        return false;
    }
    // Keys for the calibration view skip this block and go on to the key handling further down;
    // its other events end here.
    if (watched == ui.sizeView && event->type() != QEvent::KeyPress &&
        event->type() != QEvent::KeyRelease) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
                if (shownOrHidden) {
                    coverChanged(ui.sizeView);
                }
                break;
            case QEvent::Wheel:
            case QEvent::NativeGesture:
                return calibrationPointer(event);
            default:
                break;
        }
        return false;
    }
    if (watched == panel_.window() &&
        (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::WindowBlocked)) {
        // The key's release will not come here, or an alert covers the panel.
        endKeyHold();
        return false;
    }
    if (isQuitKey(watched, event)) {
        quit();
        return true;
    }
    // Qt hands a key to the native window object before it reaches a widget; only the widget's
    // turn counts.
    if (event->type() == QEvent::KeyRelease && keyHeld_ != nullptr && watched->isWidgetType()) {
        // The held key's release ends the hold wherever it lands.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == heldKey_) {
            // A repeat's release is swallowed but leaves the hold running; only the real one ends
            // it.
            if (!key->isAutoRepeat()) {
                endKeyHold();
            }
            return true;
        }
    }
    // A key that a widget ignores travels on to its parents and passes here each time. Taking it
    // only at the focus widget, or at the window when nothing has focus, handles it once.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        owns(watched) &&
        watched == (QApplication::focusWidget() != nullptr
                        ? static_cast<QObject*>(QApplication::focusWidget())
                        : panel_.window())) {
        if (ui.sizeView->isVisible()) {
            return calibrationKey(event);
        }
        // While the information page shows, keys are left to the page, except Escape below.
        if (!ui.infoView->isVisible()) {
            return panelKey(event);
        }
    }
    if (isPageEscape(watched, event)) {
        // As the page's back link does.
        panel_.controller().webViewDidRequestBack(&panel_.webView());
        return true;
    }
    return false;
}

// Gets keys while neither view covers the panel. A true result keeps the key from the focused
// widget, so arrows do not move the focus between buttons.
bool KeyboardControl::panelKey(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The release of a held arrow never gets this far: eventFilter has already ended the hold.
    if (event->type() == QEvent::KeyRelease) {
        return false;
    }
    // Only one arrow can be held at a time; a second one pressed meanwhile is swallowed without
    // effect, even after the first is let go.
    if (isArrow(key->key())) {
        // Auto-repeat is the key staying down, not a new press.
        if (key->isAutoRepeat() || keyHeld_ != nullptr) {
            return true;
        }
        const bool control = key->modifiers().testFlag(Qt::ControlModifier);
        QtButton* button = panel_.commandButton(tagForArrow(key->key(), control));
        if (button != nullptr && button->widget()->isVisible()) {
            // Recorded before the press is passed on, so that if the press brings up an alert, the
            // blocked window can already end this hold.
            keyHeld_ = button;
            heldKey_ = key->key();
            button->keyPress();
        }
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // Holding Enter clicks once; its repeats are swallowed.
        if (button != nullptr && !key->isAutoRepeat()) {
            button->animateClick();
        }
        return button != nullptr;
    }
    return false;
}

// Runs after either covering view has been shown or hidden, and brings the hold, the panel's
// buttons and the focus into line with what is on top now.
void KeyboardControl::coverChanged(QWidget* view) {
    Ui::KavexTuner& ui = panel_.ui();
    // Hidden with the window is no change of cover.
    const bool covered = !ui.sizeView->isHidden() || !ui.infoView->isHidden();
    if (covered) {
        endKeyHold();
    }
    // This comes before the focus is moved, because a disabled button cannot take it when the
    // panel is uncovered again.
    for (const QPointer<QWidget>& control : panelControls_) {
        if (control) {
            control->setEnabled(!covered);
        }
    }
    // Three cases: the view has just appeared and takes the focus; it went but the other still
    // covers the panel, which then gets it; or the panel is free and the focus returns to the
    // button belonging to the view that closed.
    if (!view->isHidden()) {
        focusInto(view);
    } else if (covered) {
        focusInto(!ui.sizeView->isHidden() ? static_cast<QWidget*>(ui.sizeView) : ui.infoView);
    } else {
        (view == ui.infoView ? ui.bInfo : ui.bSize)->setFocus(Qt::OtherFocusReason);
    }
    if (view == ui.infoView && view->isHidden()) {
        panel_.webView().pageClosed();
    }
}

void KeyboardControl::focusInto(QWidget* view) {
    Ui::KavexTuner& ui = panel_.ui();
    if (view == ui.sizeView) {
        // Focus already on something inside the view, such as a button, is left where it is.
        if (!ui.sizeView->isAncestorOf(QApplication::focusWidget())) {
            ui.sizeView->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    panel_.webView().takeFocus();
}

bool KeyboardControl::isQuitKey(QObject* watched, QEvent* event) const {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must match exactly: Ctrl+Shift+Q does not quit.
    if (key->key() != Qt::Key_Q || key->modifiers() != Qt::ControlModifier) {
        return false;
    }
    // The panel's own window has its shortcut; an alert over it blocks that.
    QWidget* window = static_cast<QWidget*>(watched)->window();
    // Only a message box whose parent lies in the panel's window counts.
    return qobject_cast<QMessageBox*>(window) != nullptr && window->parentWidget() != nullptr &&
           window->parentWidget()->window() == panel_.window();
}

bool KeyboardControl::isPageEscape(QObject* watched, QEvent* event) const {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !watched->isWidgetType()) {
        return false;
    }
    const QWidget* page = panel_.ui().infoView;
    return page->isVisible() && static_cast<QWidget*>(watched)->window() == page->window();
}

void KeyboardControl::quit() {
    // Open alerts are dismissed as by the user's Escape before the program ends. The key sent here
    // passes through eventFilter too, which lets it by because an alert is a separate window.
    for (QMessageBox* alert : panel_.window()->findChildren<QMessageBox*>()) {
        if (alert->isVisible()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(alert, &escape);
        }
    }
    // Queued, so that the quit runs from the event loop once the key event being handled has
    // returned.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// Can be called at any time; without a hold it does nothing. The pointer is cleared before
// keyRelease, so a call that comes back here during the release finds no hold and the button is
// released once.
void KeyboardControl::endKeyHold() {
    if (QtButton* button = std::exchange(keyHeld_, nullptr)) {
        heldKey_ = 0;
        button->keyRelease();
    }
}

bool KeyboardControl::calibrationKey(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    Ui::KavexTuner& ui = panel_.ui();
    if (event->type() != QEvent::KeyPress) {
        return false;
    }

    if (key->key() == Qt::Key_Escape) {
        panel_.controller().done();
        return true;
    }
    // With just two stops, Tab and Shift+Tab both go to the other one; only the reason given to Qt
    // differs.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        // Focus stays on the view and its Done; the panel under it is covered.
        (ui.sizeView->hasFocus() ? static_cast<QWidget*>(ui.bDone) : ui.sizeView)
            ->setFocus(key->key() == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && ui.bDone->hasFocus()) {
        ui.bDone->animateClick();
        return true;
    }
    // With the focus on Done the arrows are not taken, so the frame moves only while the view
    // itself has it.
    if (!isArrow(key->key()) || !ui.sizeView->hasFocus()) {
        return false;
    }
    // Repeats are not filtered out here as they are for the panel: a held arrow keeps moving the
    // frame, one step for each repeat, or ten with Shift.
    const float step = key->modifiers().testFlag(Qt::ShiftModifier) ? 10.0f : 1.0f;
    float dx = 0, dy = 0;
    switch (key->key()) {
        case Qt::Key_Left:
            dx = -step;
            break;
        case Qt::Key_Right:
            dx = step;
            break;
        case Qt::Key_Up:
            dy = -step;
            break;
        // Only Down is left, since isArrow has let nothing else through. Up is negative because y
        // grows downwards.
        default:
            dy = step;
            break;
    }
    panel_.controller().moveFrame(dx, dy);
    ui.sizeView->showFrame();
    return true;
}

// Called for wheel and native gesture events only, which is what makes the second cast below
// valid.
bool KeyboardControl::calibrationPointer(QEvent* event) {
    KavexTunerViewController& c = panel_.controller();
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const Qt::KeyboardModifiers mods = wheel->modifiers();
        const bool height = mods.testFlag(Qt::ShiftModifier);
        // A plain wheel is not taken. Ctrl alone changes the width; Shift changes the height, with
        // or without Ctrl.
        if (!height && !mods.testFlag(Qt::ControlModifier)) {
            return false;
        }
        // Some systems turn a wheel with Shift held into a sideways one.
        const QPoint angle = wheel->angleDelta();
        // What is left of a notch is kept for the next event: three moves of 50 make 150, which
        // gives one step and leaves 30.
        wheelRest_ += angle.y() != 0 ? angle.y() : angle.x();
        // A touchpad sends small parts of a notch; a whole notch makes one step.
        while (std::abs(wheelRest_) >= 120) {
            const bool up = wheelRest_ > 0;
            wheelRest_ += up ? -120 : 120;
            // Down uses the inverse of the up ratio, so that a notch each way cancels out.
            c.stretchFrame(up ? NotchRatio : 1.0f / NotchRatio, height);
        }
        panel_.ui().sizeView->showFrame();
        // Accepted even when no whole notch has built up yet, so that nothing else acts on the
        // parts.
        wheel->accept();
        return true;
    }
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() != Qt::ZoomNativeGesture) {
        return false;
    }
    // The pinch's direction where the platform gives one; else the width, Shift for height.
    const QPointF delta = gesture->delta();
    // A delta of (2, 5) means height and (5, 2) width. Equal parts, (0, 0) among them, say nothing
    // about direction, and then Shift decides, whether the event or the application reports it.
    const bool height = std::abs(delta.y()) != std::abs(delta.x())
                            ? std::abs(delta.y()) > std::abs(delta.x())
                            : (gesture->modifiers() | QGuiApplication::keyboardModifiers())
                                  .testFlag(Qt::ShiftModifier);
    // The gesture gives a relative change: 0.05 stretches by 1.05 and -0.05 shrinks to 0.95.
    c.stretchFrame(static_cast<float>(1.0 + gesture->value()), height);
    panel_.ui().sizeView->showFrame();
    gesture->accept();
    return true;
}

}  // namespace kavex::qt
