// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QProxyStyle>

class QWidget;

namespace kavex::qt {

// The faces of the panel's buttons are dark enough that the pure green and pure red titles
// both reach 4.5:1 on them, pressed or not; pressed is told apart by its light border.
inline const QColor ButtonFace{0x12, 0x13, 0x16};
inline const QColor PressedButtonFace{0x00, 0x00, 0x00};
inline const QColor FocusRing{0x7f, 0xb8, 0xff};

inline const QColor PanelGround{0x1e, 0x1f, 0x24};
inline const QColor PanelText{0xe8, 0xe8, 0xe8};
inline const QColor ButtonBorder{0x4a, 0x4d, 0x57};
inline const QColor WarningGround{0x8a, 0x5a, 0x00};

// Draws the buttons it is set on: a flat rounded face with a thin border, a thick light border
// while pressed, a blue ring while focused. The rest is the application's own style.
class PanelStyle : public QProxyStyle {
public:
    PanelStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
};

// The panel's dark look on mainView and everything in it: the ground, light label texts, bold
// titles and the buttons drawn by style. Alerts and other windows keep the desktop's own look.
void applyPanelLook(QWidget* mainView, PanelStyle* style);

}  // namespace kavex::qt
