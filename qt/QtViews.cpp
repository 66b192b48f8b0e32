// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/QtViews.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <chrono>
#include <cmath>

#include "qt/LogCategories.h"
#include "qt/TextFit.h"
#include "qt/TitleButton.h"
#include "qt/Translations.h"

namespace kavex::qt {

namespace {

// The display's frame period, 60 Hz where the screen does not say.
std::chrono::milliseconds framePeriod(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    const double rate =
        screen != nullptr && screen->refreshRate() >= 1 ? screen->refreshRate() : 60;
    return std::chrono::milliseconds(static_cast<int>(std::ceil(1000 / rate)));
}

}  // namespace

QColor toQColor(Color color) {
    return QColor(color.red, color.green, color.blue, color.alpha);
}

Color fromQColor(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue()), static_cast<std::uint8_t>(color.alpha())};
}

QtButton::QtButton(QPushButton* widget) : widget_(widget) {
    if (!widget_) {
        return;
    }
    // Watched from the start, so that a press is seen before the action registers anyone.
    widget_->installEventFilter(this);
    if (QWidget* top = widget_->window(); top != widget_) {
        top->installEventFilter(this);
    }
    // A press without the pointer (a screen reader's press action) ends with released() alone;
    // a pointer's press ends with its release event, below.
    connect(widget_, &QAbstractButton::pressed, this, [this] {
        pressedByPointer_ = pointerDown_;
        if (pointerDown_ && pressSent_) {
            return;
        }
        pressSent_ = pointerDown_;
        emit actionPressed();
    });
    connect(widget_, &QAbstractButton::released, this, [this] {
        if (!pressedByPointer_) {
            liftAll();
        }
    });
}

int QtButton::tag() const {
    return widget_ ? widget_->property("tag").toInt() : 0;
}

void QtButton::setTitleColor(Color color) {
    // Every refresh sets every mode button's colour, nearly always the one it has, just after the
    // exchange has left the caches cold: the colour given to a title button is kept here, and the
    // same colour again reads nothing of the widget's. Nothing else sets a title button's colour.
    if (titleGiven_ != color) {
        if (!widget_) {
            return;
        }
        const QColor wanted = toQColor(color);
        if (auto* titled = qobject_cast<TitleButton*>(widget_.data())) {
            titled->setTitleColor(wanted);
            titleGiven_ = color;
        } else {
            // Another button: the normal state is the enabled one, focused or not; disabled
            // keeps its own colour. Setting a palette costs microseconds, so only a change is
            // set.
            const QPalette& current = widget_->palette();
            if (current.color(QPalette::Active, QPalette::ButtonText) != wanted ||
                current.color(QPalette::Inactive, QPalette::ButtonText) != wanted) {
                QPalette palette = current;
                palette.setColor(QPalette::Active, QPalette::ButtonText, wanted);
                palette.setColor(QPalette::Inactive, QPalette::ButtonText, wanted);
                widget_->setPalette(palette);
            }
        }
    }
    qCDebug(traceLog, "kavex-tuner: title %s %s", widget_ ? qPrintable(widget_->objectName()) : "",
            qPrintable(toQColor(color).name()));
}

Color QtButton::titleColor() const {
    if (!widget_) {
        return Color{};
    }
    if (auto* titled = qobject_cast<TitleButton*>(widget_.data())) {
        return fromQColor(titled->titleColor());
    }
    return fromQColor(widget_->palette().color(QPalette::Active, QPalette::ButtonText));
}

void QtButton::setHidden(bool hidden) {
    if (widget_) {
        widget_->setHidden(hidden);
    }
}

void QtButton::addLiftTarget(LiftTarget* target) {
    liftTargets_.insert(target);
}

// The button's own release events end a hold wherever the finger lifts: Qt emits no signal for
// a release outside without a move, and emits released() early when the finger slides off. A
// cancelled touch arrives as a synthesized release; a modal window that takes the pointer away
// or a hidden button ends the press too.
bool QtButton::eventFilter(QObject* watched, QEvent* event) {
    if (!widget_) {
        return false;
    }
    const bool onButton = watched == widget_;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (onButton && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pointerDown_ = true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (onButton && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                endPointerPress(false);
            }
            break;
        case QEvent::Hide:
            if (onButton) {
                endPointerPress(true);
            }
            break;
        case QEvent::EnabledChange:
            if (onButton && !widget_->isEnabled()) {
                endPointerPress(true);
            }
            break;
        case QEvent::WindowBlocked:
            if (watched == widget_->window()) {
                endPointerPress(true);
            }
            break;
        default:
            break;
    }
    return false;
}

void QtButton::endPointerPress(bool raise) {
    if (pointerDown_) {
        pointerDown_ = false;
        pressSent_ = false;
        // The release that would raise the button will not come to it: it looks held no more.
        if (raise && widget_) {
            widget_->setDown(false);
        }
        liftAll();
    }
}

void QtButton::keyPress() {
    if (widget_) {
        widget_->setDown(true);
    }
    emit actionPressed();
}

void QtButton::keyRelease() {
    if (widget_) {
        widget_->setDown(false);
    }
    liftAll();
}

void QtButton::liftAll() {
    auto targets = liftTargets_;
    for (LiftTarget* target : targets) {
        target->lifted(this);
    }
}

FramePacedRepaint::FramePacedRepaint(QWidget* widget) : widget_(widget) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.callOnTimeout([this] {
        if (widget_) {
            sinceRepaint_.start();
            widget_->update();
        }
    });
}

void FramePacedRepaint::request() {
    if (!widget_ || timer_.isActive()) {
        return;  // the frame's repaint is already due and paints the newest state
    }
    const auto period = framePeriod(*widget_);
    const auto since = std::chrono::milliseconds(sinceRepaint_.isValid() ? sinceRepaint_.elapsed()
                                                                         : period.count());
    if (since >= period) {
        sinceRepaint_.start();
        widget_->update();
    } else {
        timer_.start(period - since);
    }
}

void FramePacedRepaint::setText(QLabel* label, const QString& text) {
    const bool updating = label->updatesEnabled();
    label->setAttribute(Qt::WA_UpdatesDisabled, true);
    // Shown as they are, as the platform's labels show them; nor does Qt then look for markup in
    // every new text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // The whole text shows, in a smaller font where it is long for the label.
    fitLabelText(*label);
    label->setAttribute(Qt::WA_UpdatesDisabled, !updating);
    if (updating) {
        request();
    }
}

void placeLabel(QLabel& label, const QRect& geometry) {
    label.setMinimumSize(0, 0);
    label.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    label.setGeometry(geometry);
    label.setFixedSize(label.size());
}

QtLabel::QtLabel(QLabel* widget) : widget_(widget), repaint_(widget) {}

void QtLabel::setText(const std::string& text) {
    if (widget_) {
        source_ = text;
        repaint_.setText(widget_, ownText(text));
        qCDebug(traceLog, "kavex-tuner: label %s %s", qPrintable(widget_->objectName()),
                qUtf8Printable(widget_->text()));
    }
}

void QtLabel::setHidden(bool hidden) {
    if (widget_ && widget_->isHidden() != hidden) {
        widget_->setHidden(hidden);
        qCDebug(traceLog, "kavex-tuner: label %s %s", qPrintable(widget_->objectName()),
                hidden ? "hidden" : "shown");
    }
}

std::string QtLabel::text() const {
    if (!widget_) {
        return {};
    }
    return source_ ? *source_ : widget_->text().toStdString();
}

CGRect QtView::frame() const {
    if (!widget_) {
        return {};
    }
    const QRect g = widget_->geometry();
    return {static_cast<float>(g.x()), static_cast<float>(g.y()), static_cast<float>(g.width()),
            static_cast<float>(g.height())};
}

void QtView::setFrame(const CGRect& frame) {
    if (widget_) {
        widget_->setGeometry(QRectF(frame.x, frame.y, frame.width, frame.height).toRect());
    }
}

void QtView::addSubview(View* child) {
    auto* view = static_cast<QtView*>(child);
    QWidget* w = view->widget();
    if (!widget_ || w == nullptr) {
        return;
    }
    if (w->parentWidget() != widget_) {
        w->setParent(widget_);
    }
    w->raise();
    w->show();
}

void QtView::removeFromSuperview() {
    if (widget_) {
        widget_->hide();
    }
}

bool QtView::hasSuperview() const {
    return widget_ && widget_->parentWidget() && !widget_->isHidden();
}

}  // namespace kavex::qt
