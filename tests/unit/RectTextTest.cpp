// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Geometry.h"

namespace kavex {
namespace {

// Pins the text form of rectangles and single floats: nested braces around plain decimal digits,
// never an exponent, that read back to the same float.
TEST(RectText, NumbersReadBackAndWholeNumbersHaveNoPoint) {
    struct Case {
        CGRect rect;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 0.33333334 has just enough digits to single out the float nearest a third, and 1e20f prints
    // that float's exact value. Negative zero keeps its sign.
    const Case cases[] = {
        {{0, 0, 320, 480}, "{{0, 0}, {320, 480}}"},
        {{10, -5, 320, 480}, "{{10, -5}, {320, 480}}"},
        {{-80, 0, 480, 480}, "{{-80, 0}, {480, 480}}"},
        {{0.5f, 0.1f, 1.0f / 3, 2.25f}, "{{0.5, 0.1}, {0.33333334, 2.25}}"},
        {{-0.0f, 0, inf, -inf}, "{{-0, 0}, {inf, -inf}}"},
        {{std::nanf(""), 1e20f, 1e-7f, 16777216},
         "{{nan, 100000002004087734272}, {0.0000001, 16777216}}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rectText(c.rect), c.text);
    }
}

TEST(RectText, EveryNumberReadsBackToTheSameFloat) {
    // Covers the largest float, the smallest normal one and the smallest subnormal, where exponent
    // form would be the usual output.
    for (float value : {0.1f, 123.456f, -7.125f, 3.4028235e38f, 1.17549435e-38f, 1e-45f}) {
        const std::string text = floatText(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace kavex
