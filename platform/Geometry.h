// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>

namespace kavex {

// Screen points, origin top left; laid out exactly as the service's wire format expects.
struct CGPoint {
    float x = 0;
    float y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const CGRect&) const = default;
};
static_assert(sizeof(CGRect) == 16);

// "{{x, y}, {width, height}}", each number in the shortest text that reads back to the same float.
std::string rectText(const CGRect& rect);

// One number of rectText: "320", "0.5", "-0", "inf", "-inf", "nan".
std::string floatText(float value);

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const Color&) const = default;

    static constexpr Color greenColor() { return {0, 255, 0, 255}; }
    static constexpr Color redColor() { return {255, 0, 0, 255}; }
    static constexpr Color whiteColor() { return {255, 255, 255, 255}; }
};

}  // namespace kavex
