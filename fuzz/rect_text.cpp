// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The rectangle's text form on arbitrary bit patterns: it reads back to the same floats, never
// uses an exponent and stays short.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Geometry.h"

namespace {

// Long enough for the tiniest subnormal written out in plain digits, with its sign.
constexpr std::size_t MaxNumberLength = 50;

void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "rect_text: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

// Reads one number of the text form at text[at...] up to the terminator, checks it against
// expected and moves at past the terminator.
void expectNumber(const std::string& text, std::size_t& at, const char* terminator,
                  float expected) {
    const std::size_t end = text.find(terminator, at);
    if (end == std::string::npos) {
        fail("terminator missing", text);
    }
    const std::string number = text.substr(at, end - at);
    if (number.empty() || number.size() > MaxNumberLength) {
        fail("number length", text);
    }
    if (number.find_first_of("eE") != std::string::npos) {
        fail("exponent", text);
    }
    char* parsedEnd = nullptr;
    const float parsed = std::strtof(number.c_str(), &parsedEnd);
    if (parsedEnd != number.c_str() + number.size()) {
        fail("not a whole number", text);
    }
    if (std::isnan(expected)) {
        if (!std::isnan(parsed)) {
            fail("NaN does not read back as NaN", text);
        }
    } else if (std::memcmp(&parsed, &expected, sizeof parsed) != 0) {
        fail("does not read back to the same float", text);
    }
    if (std::floor(expected) == expected && std::isfinite(expected) &&
        number.find('.') != std::string::npos) {
        fail("whole number with a point", text);
    }
    at = end + std::strlen(terminator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kavex::CGRect rect;
    std::uint8_t bytes[sizeof rect] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    std::memcpy(&rect, bytes, sizeof rect);

    const std::string text = kavex::rectText(rect);
    if (text.size() > 4 * MaxNumberLength + 12) {
        fail("text length", text);
    }
    if (text.compare(0, 2, "{{") != 0) {
        fail("opening braces", text);
    }
    std::size_t at = 2;
    expectNumber(text, at, ", ", rect.x);
    expectNumber(text, at, "}, {", rect.y);
    expectNumber(text, at, ", ", rect.width);
    expectNumber(text, at, "}}", rect.height);
    if (at != text.size()) {
        fail("trailing text", text);
    }

    // Each number alone agrees with its place in the rectangle.
    if (kavex::floatText(rect.x) + ", " != text.substr(2, kavex::floatText(rect.x).size() + 2)) {
        fail("floatText differs from rectText", text);
    }
    return 0;
}
