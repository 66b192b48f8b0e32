// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QString>

namespace kavex::qt {

// The faces of the panel's buttons are dark enough that the pure green and pure red titles
// both reach 4.5:1 on them, pressed or not; pressed is told apart by its light border.
inline const QColor ButtonFace{0x12, 0x13, 0x16};
inline const QColor PressedButtonFace{0x00, 0x00, 0x00};
inline const QColor FocusRing{0x7f, 0xb8, 0xff};

// The style sheet rules for the panel's buttons: faces, the pressed look and the focus ring.
QString buttonLookRules();

// The contrast ratio of two opaque colours as WCAG 2 defines it, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace kavex::qt
