// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The one rule of which address schemes the panel puts to which use. Header only, so that the
// plugins, which link none of the logic, follow it too.

#include <cstddef>
#include <string_view>

namespace kavex {

enum class SchemeUse {
    Fetch,   // downloaded as text: the reminder file and where it redirects
    Open,    // handed to the system's browser or mail program
    Engine,  // loaded by the web view's engine itself, past the panel's own filter
};

// ASCII letters in either case, as schemes compare.
constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether an address of this scheme, in any letter case, may be put to this use.
constexpr bool schemeAllows(std::string_view scheme, SchemeUse use) {
    const bool web = equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https");
    switch (use) {
        case SchemeUse::Fetch:
            return web;
        case SchemeUse::Open:
            return web || equalsNoCase(scheme, "mailto");
        case SchemeUse::Engine:
            // Besides pages, the documents the engine makes of its own.
            return web || equalsNoCase(scheme, "data") || equalsNoCase(scheme, "about") ||
                   equalsNoCase(scheme, "blob");
    }
    return false;
}

// The text before an address's first ':', or empty when it has none.
constexpr std::string_view schemeOf(std::string_view address) {
    const std::size_t colon = address.find(':');
    return colon == std::string_view::npos ? std::string_view() : address.substr(0, colon);
}

}  // namespace kavex
