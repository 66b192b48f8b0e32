// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/PanelLook.h"

#include <algorithm>
#include <cmath>

namespace kavex::qt {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

QString buttonLookRules() {
    return QStringLiteral(
               "#mainView QPushButton { background-color: %1; border: 1px solid #4a4d57;"
               " border-radius: 6px; padding: 2px; font-weight: bold; }"
               "#mainView QPushButton:focus { background-color: %1; border: 2px solid %3;"
               " padding: 1px; outline: none; }"
               "#mainView QPushButton:pressed { background-color: %2; border: 2px solid #e8e8e8;"
               " padding: 1px; }")
        .arg(ButtonFace.name(), PressedButtonFace.name(), FocusRing.name());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace kavex::qt
