#include "qt/Accessibility.h"

#include <QPushButton>

#include "panel/HelpTexts.h"
#include "qt/Translations.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {

namespace {

void nameAfterTitle(QPushButton* button) {
    button->setAccessibleName(button->text());
}

}  // namespace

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
}

}  // namespace kavex::qt
