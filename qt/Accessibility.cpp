// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/Accessibility.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "panel/HelpTexts.h"
#include "qt/TitleButton.h"
#include "qt/Translations.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {

namespace {

// A mode button as a screen reader sees it: a check box, checked while its title is green. The
// push-button role would carry no checkable state over AT-SPI, and a red Off would read as any
// other button. Its press action pushes it as a tap would; nothing toggles.
class ModeButtonAccessible : public QAccessibleWidget {
public:
    explicit ModeButtonAccessible(TitleButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        auto* b = static_cast<TitleButton*>(widget());
        s.checkable = true;
        s.checked = b->inForce();
        s.pressed = b->isDown();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            static_cast<TitleButton*>(widget())->animateClick();
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        return actionName == pressAction() ? QStringList{QStringLiteral("Space")}
                                           : QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

QAccessibleInterface* modeButtonFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TitleButton::staticMetaObject.className())) {
        if (auto* button = qobject_cast<TitleButton*>(object)) {
            return new ModeButtonAccessible(button);
        }
    }
    return nullptr;
}

void nameAfterTitle(QPushButton* button) {
    button->setAccessibleName(button->text());
}

}  // namespace

void installAccessibleInterfaces() {
    // Qt keeps the list only while an application object lives, and keeps the first interface
    // it makes for an object: installed with the panel, before its widgets.
    QAccessible::installFactory(modeButtonFactory);
}

void describeControls(Ui::KavexTuner& ui) {
    for (QPushButton* button : ui.mainView->findChildren<QPushButton*>()) {
        const QVariant tag = button->property("tag");
        if (!tag.isValid()) {
            continue;
        }
        nameAfterTitle(button);
        const int index = tag.toInt();
        if (index >= 0 && static_cast<std::size_t>(index) < HelpTexts.size()) {
            const std::string_view help = HelpTexts[static_cast<std::size_t>(index)];
            button->setAccessibleDescription(ownText(std::string(help)));
        }
    }
    for (QPushButton* control : {ui.bDonate, ui.bInfo, ui.bSize, ui.bDone}) {
        nameAfterTitle(control);
    }
    ui.bSize->setAccessibleDescription(QCoreApplication::translate(
        "KavexTuner", "Opens the calibration view, where the TV picture is placed and sized."));
    ui.bInfo->setAccessibleDescription(QCoreApplication::translate(
        "KavexTuner", "Shows the information page from the maker's web site."));
    ui.bDonate->setAccessibleDescription(
        QCoreApplication::translate("KavexTuner", "Opens the donation page."));
    ui.bDone->setAccessibleDescription(QCoreApplication::translate(
        "KavexTuner", "Leaves the calibration view and goes back to the panel."));
    ui.reachabilityLine->setAccessibleDescription(QCoreApplication::translate(
        "KavexTuner",
        "The panel gets no answer from the Kavex2 service: the buttons' colours may "
        "be out of date until it answers."));
}

}  // namespace kavex::qt
