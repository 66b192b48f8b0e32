// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Geometry.h"

#include <charconv>
#include <cmath>

namespace kavex {

std::string floatText(float value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Shortest round-trip form; whole numbers come out without a point, but large or tiny
    // magnitudes would use an exponent, which the label shows as plain digits instead.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find('e') != std::string::npos) {
        auto [fixedEnd, fixedEc] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        if (fixedEc == std::errc()) {
            text.assign(buffer, fixedEnd);
        }
    }
    return text;
}

std::string rectText(const CGRect& rect) {
    return "{{" + floatText(rect.x) + ", " + floatText(rect.y) + "}, {" + floatText(rect.width) +
           ", " + floatText(rect.height) + "}}";
}

}  // namespace kavex
