// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/TitleButton.h"

#include <QAccessible>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <cmath>

namespace kavex::qt {

namespace {

const QColor InForceColor(0, 255, 0);

qreal markRadius(const QFontMetrics& metrics) {
    return std::max(2.5, metrics.height() / 6.0);
}

// Marks a title in force without colour: a filled dot before it and a line under it, both
// clear in a greyscale picture.
void drawInForceMark(QPainter& painter, const QStyleOptionButton& option, const QColor& color) {
    const QFontMetrics metrics(option.fontMetrics);
    const int textWidth = metrics.horizontalAdvance(option.text);
    const QRect box = option.rect;
    const int left = box.center().x() - textWidth / 2;
    const int baseline = box.center().y() + metrics.ascent() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal radius = markRadius(metrics);
    const qreal dotX = std::max<qreal>(box.left() + radius + 3, left - radius - 4);
    painter.drawEllipse(QPointF(dotX, box.center().y() + 0.5), radius, radius);
    painter.fillRect(QRect(left, baseline + 2, textWidth, 2), color);
    painter.restore();
}

}  // namespace

TitleButton::TitleButton(QWidget* parent) : QPushButton(parent) {}

void TitleButton::setTitleColor(const QColor& color) {
    if (titleColor_ == color) {
        return;
    }
    const bool wasInForce = inForce();
    titleColor_ = color;
    update();
    if (wasInForce != inForce()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
        emit inForceChanged(inForce());
    }
}

int TitleButton::markWidth(const QFontMetrics& metrics) {
    // The dot's far edge lies its diameter and 4 pixels before the title; the title moves over
    // by this where the button is too narrow to keep it centred.
    return static_cast<int>(std::ceil(2 * markRadius(metrics) + 4));
}

bool TitleButton::inForce() const {
    return titleColor_ == InForceColor;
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
    const bool marked = inForce() && option.state.testFlag(QStyle::State_Enabled);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int mark = markWidth(option.fontMetrics);
    if (!marked ||
        option.fontMetrics.horizontalAdvance(option.text) + 2 * mark <= contents.width()) {
        painter.drawControl(QStyle::CE_PushButton, option);
        if (marked) {
            drawInForceMark(painter, option, *titleColor_);
        }
        return;
    }
    // Too narrow to keep the title centred with its mark: the title moves over by the mark.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    QStyleOptionButton label = option;
    label.rect = contents.adjusted(mark, 0, 0, 0);
    painter.drawControl(QStyle::CE_PushButtonLabel, label);
    drawInForceMark(painter, label, *titleColor_);
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace kavex::qt
