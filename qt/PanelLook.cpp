// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/PanelLook.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QStyleOption>

namespace kavex::qt {

namespace {

// The border and the padding inside it, on every side of a button's title.
constexpr int ButtonInset = 3;
constexpr qreal ButtonRadius = 6;

}  // namespace

// Given a name, the proxy creates a base style of its own; given the application's style object,
// it would take ownership of it.
PanelStyle::PanelStyle() : QProxyStyle(QApplication::style()->name()) {}

void PanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    switch (element) {
        case PE_PanelButtonCommand: {
            const bool pressed = option->state.testFlag(State_Sunken);
            const bool focused = option->state.testFlag(State_HasFocus);
            // Most buttons share a size: the face is drawn once per size and look, then copied.
            const qreal ratio = painter->device()->devicePixelRatioF();
            // The key holds everything the face varies by, or one button would get another's look.
            // Pressed wins over focused: a focused 80 by 30 button at ratio 2 gives
            // kavex-face-80x30-1-2.
            const QString key = QStringLiteral("kavex-face-%1x%2-%3-%4")
                                    .arg(option->rect.width())
                                    .arg(option->rect.height())
                                    .arg(pressed   ? 2
                                         : focused ? 1
                                                   : 0)
                                    .arg(ratio);
            QPixmap face;
            if (!QPixmapCache::find(key, &face)) {
                // Allocated in device pixels, 160 by 60 for an 80 by 30 button at ratio 2; with
                // the ratio set on it, the drawing below stays in logical units.
                face = QPixmap(option->rect.size() * ratio);
                face.setDevicePixelRatio(ratio);
                // A new pixmap's contents are undefined, and the corners outside the rounding must
                // let the ground show through.
                face.fill(Qt::transparent);
                QPainter facePainter(&face);
                facePainter.setRenderHint(QPainter::Antialiasing);
                const qreal width = pressed || focused ? 2 : 1;
                facePainter.setPen(QPen(pressed   ? PanelText
                                        : focused ? FocusRing
                                                  : ButtonBorder,
                                        width));
                facePainter.setBrush(pressed ? PressedButtonFace : ButtonFace);
                // The pen straddles the outline, so half its width goes inside: at width 2 an 80
                // by 30 face is outlined from 1,1 at 78 by 28, and the border ends exactly at the
                // pixmap's edge.
                const qreal inset = width / 2;
                facePainter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(option->rect.size()))
                                                .adjusted(inset, inset, -inset, -inset),
                                            ButtonRadius, ButtonRadius);
                // The painter must release the pixmap before it is copied into the cache. If the
                // cache does not keep it, the local face is still drawn below.
                facePainter.end();
                QPixmapCache::insert(key, face);
            }
            painter->drawPixmap(option->rect.topLeft(), face);
            return;
        }
        // The ring above is the focus mark; a default button looks like any other.
        case PE_FrameFocusRect:
        case PE_FrameDefaultButton:
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

QSize PanelStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
    if (type == CT_PushButton) {
        // A 40 by 16 content asks for 46 by 22; subElementRect takes the same inset off again, so
        // the two must change together.
        return size + QSize(2 * ButtonInset, 2 * ButtonInset);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect PanelStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (element == SE_PushButtonContents) {
        return option->rect.adjusted(ButtonInset, ButtonInset, -ButtonInset, -ButtonInset);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

// Call it after the layout is built, since only children that exist by then are found.
void applyPanelLook(QWidget* mainView, PanelStyle* style) {
    // Set once on the main view, the colours reach every widget in it that sets none of its own.
    QPalette palette = mainView->palette();
    palette.setColor(QPalette::Window, PanelGround);
    palette.setColor(QPalette::WindowText, PanelText);
    palette.setColor(QPalette::ButtonText, PanelText);
    mainView->setPalette(palette);
    // A child widget does not paint its Window colour unless told to.
    mainView->setAutoFillBackground(true);
    // A view without this label simply goes without the warning colours.
    if (auto* line = mainView->findChild<QLabel*>(QStringLiteral("reachabilityLine"))) {
        QPalette warning = line->palette();
        warning.setColor(QPalette::Window, WarningGround);
        warning.setColor(QPalette::WindowText, Qt::white);
        line->setPalette(warning);
        line->setAutoFillBackground(true);
        QFont bold = line->font();
        bold.setBold(true);
        line->setFont(bold);
    }
    for (QPushButton* button : mainView->findChildren<QPushButton*>()) {
        // The button does not take ownership, so style must outlive every button here. It is set
        // on each one because a widget's style does not pass to its children.
        button->setStyle(style);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
    }
}

}  // namespace kavex::qt
