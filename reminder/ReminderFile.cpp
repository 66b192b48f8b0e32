// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reminder/ReminderFile.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "platform/AddressSchemes.h"

namespace kavex {

// There is always one field more than separators: "a__NAG____NAG__b" gives "a", "" and "b", and an
// empty text gives one empty field.
std::vector<std::string> cutReminderFile(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(NagSeparator, start);
        if (at == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, at - start));
        start = at + NagSeparator.size();
    }
}

int leadingInt(std::string_view text) {
    std::size_t i = 0;
    // The cast matters: isspace is undefined for negative char values.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // One above the largest int, 2147483648, so that the smallest int's magnitude still fits.
    // Clamping after each digit keeps the 64-bit value from overflowing however long the number
    // is: "-9999999999" stops at the limit and gives -2147483648, while without the sign the check
    // below lowers it to 2147483647.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) {
            value = limit;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

bool isWebAddress(std::string_view address) {
    const std::string_view scheme = schemeOf(address);
    // The scheme check must stay first, since substr throws when its start lies past the end.
    if (!schemeAllows(scheme, SchemeUse::Fetch) || address.substr(scheme.size() + 1, 2) != "//") {
        return false;
    }
    // A scheme with nothing after it, or a path where the host belongs, names no page.
    const std::size_t rest = scheme.size() + 3;
    return rest < address.size() && address[rest] != '/' && address[rest] != '?' &&
           address[rest] != '#' && address[rest] != ':';
}

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Unreserved and reserved characters and percent escapes: the characters an address is made of.
bool isWellFormed(std::string_view address) {
    constexpr std::string_view punctuation = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "a%4" i is 1 and i + 2 equals the size, 3,
            // so it is refused.
            if (i + 2 >= address.size() || !isHexDigit(address[i + 1]) ||
                !isHexDigit(address[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!std::isalnum(static_cast<unsigned char>(c)) &&
                   punctuation.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isOpenableAddress(std::string_view address) {
    // An empty text would pass isWellFormed(), and isWebAddress() does not check the characters
    // after the host's first.
    if (address.empty() || !isWellFormed(address)) {
        return false;
    }
    const std::string_view scheme = schemeOf(address);
    // For "mailto:" the size, 7, is not above 6 + 1, so the last test refuses it; "mailto:a"
    // passes.
    if (!schemeAllows(scheme, SchemeUse::Open)) {
        return false;
    }
    // A page names its host; a mail address needs only something after its colon.
    return schemeAllows(scheme, SchemeUse::Fetch) ? isWebAddress(address)
                                                  : address.size() > scheme.size() + 1;
}

}  // namespace kavex
