#include "qt/TitleButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kavex::qt {

TitleButton::TitleButton(QWidget* parent) : QPushButton(parent) {}

void TitleButton::setTitleColor(const QColor& color) {
    if (titleColor_ == color) {
        return;
    }
    titleColor_ = color;
    update();
}

QColor TitleButton::titleColor() const {
    return titleColor_ ? *titleColor_ : palette().color(QPalette::Active, QPalette::ButtonText);
}

void TitleButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (titleColor_ && option.state.testFlag(QStyle::State_Enabled)) {
        option.palette.setColor(QPalette::Active, QPalette::ButtonText, *titleColor_);
        option.palette.setColor(QPalette::Inactive, QPalette::ButtonText, *titleColor_);
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace kavex::qt
