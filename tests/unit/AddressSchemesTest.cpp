// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <string>

#include "platform/AddressSchemes.h"

namespace kavex {
namespace {

TEST(AddressSchemes, EachUseTakesItsSchemesInAnyLetterCase) {
    struct Case {
        std::string scheme;
        bool fetch;
        bool open;
        bool engine;
    };
    // Besides the accepted schemes, the table holds near misses: one letter short, one too many, a
    // leading or inner space, and non-ASCII bytes. The explicit length 5 keeps the NUL in the
    // string; built from the bare literal it would stop at "http" and be a valid scheme.
    const Case cases[] = {
        {"http", true, true, true},
        {"https", true, true, true},
        {"HTTP", true, true, true},
        {"HttpS", true, true, true},
        {"mailto", false, true, false},
        {"MAILTO", false, true, false},
        {"data", false, false, true},
        {"about", false, false, true},
        {"blob", false, false, true},
        {"Blob", false, false, true},
        {"javascript", false, false, false},
        {"file", false, false, false},
        {"ftp", false, false, false},
        {"kavex", false, false, false},
        {"", false, false, false},
        {"htt", false, false, false},
        {"httpss", false, false, false},
        {" http", false, false, false},
        {std::string("http\0", 5), false, false, false},
        {"mail to", false, false, false},
        {"\xc4\xb0TTP", false, false, false},
    };
    for (const Case& c : cases) {
        // The quotes make the empty scheme and the one with a leading space recognizable in a
        // failure.
        SCOPED_TRACE('"' + c.scheme + '"');
        EXPECT_EQ(schemeAllows(c.scheme, SchemeUse::Fetch), c.fetch);
        EXPECT_EQ(schemeAllows(c.scheme, SchemeUse::Open), c.open);
        EXPECT_EQ(schemeAllows(c.scheme, SchemeUse::Engine), c.engine);
    }
}

TEST(AddressSchemes, TheSchemeIsWhatComesBeforeTheFirstColon) {
    struct Case {
        std::string address;
        std::string scheme;
    };
    const Case cases[] = {
        {"https://www.kavex.com/nag.html", "https"},
        {"MAILTO:donate@kavex.com", "MAILTO"},
        {"http://127.0.0.1:8080/pay", "http"},
        {"about:blank", "about"},
        {"www.kavex.com/info", ""},
        {":pay", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(schemeOf(c.address), c.scheme) << c.address;
    }
}

}  // namespace
}  // namespace kavex
