// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "reminder/ReminderFile.h"

namespace kavex {
namespace {

using Fields = std::vector<std::string>;

// Checks the functions that take a reminder text apart and judge the addresses in it. The text is
// cut at a literal separator into numbered fields, a number is read from the front of a field, and
// an address is accepted or refused by its form alone. The last test sends the demo file through
// the whole path and so ties field positions to their use: a number in field 1, an address in
// field 6 and a button text in field 7.
TEST(ReminderFile, CutsAtEverySeparatorAndKeepsEveryCharacter) {
    struct Case {
        std::string text;
        Fields fields;
    };
    // Nothing is trimmed or merged: two separators in a row leave an empty field between them.
    // Underscores of a matched separator are not used twice, so after the cut in __NAG___NAG__ the
    // rest, _NAG__, is one underscore short and stays text.
    const Case cases[] = {
        {"", {""}},
        {"no separator here", {"no separator here"}},
        {"__NAG__", {"", ""}},
        {"a__NAG____NAG__b", {"a", "", "b"}},
        {" 5 __NAG__\tTitle\n__NAG__", {" 5 ", "\tTitle\n", ""}},
        {"x__NAG__OK\n", {"x", "OK\n"}},
        // A partial separator is text; the cut resumes right after each whole one.
        {"__NAG_x__NAG___NAG__", {"__NAG_x", "_NAG__"}},
        {"caf\xc3\xa9__NAG__\xe2\x82\xac", {"caf\xc3\xa9", "\xe2\x82\xac"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutReminderFile(c.text), c.fields) << c.text;
    }
}

TEST(ReminderFile, NSeparatorsGiveNPlusOneFields) {
    std::string text = "head";
    for (std::size_t n = 1; n <= 9; ++n) {
        // Each round adds one separator at the end, so round n has n of them and its last field is
        // empty.
        text += "__NAG__";
        EXPECT_EQ(cutReminderFile(text).size(), n + 1);
    }
}

TEST(ReminderFile, LeadingIntReadsLikeTheDevice) {
    struct Case {
        std::string text;
        int value;
    };
    // Leading white space and one sign are skipped, then digits are read up to the first other
    // character; the sign must touch the digits, so "- 3" gives 0. Values out of range stop at the
    // limits instead of wrapping: 2147483648 gives INT_MAX.
    const Case cases[] = {
        {"  12abc", 12},
        {"abc", 0},
        {"-3", -3},
        {"+7", 7},
        {"", 0},
        {" \t\n 4", 4},
        {"- 3", 0},
        {"+-3", 0},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leadingInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ReminderFile, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses) {
    struct Case {
        std::string address;
        bool web;
    };
    // The scheme matches in either case and must be followed by two slashes and a host, so three
    // slashes in a row fail. A leading space is not skipped.
    const Case cases[] = {
        {"https://www.paypal.com/donate", true},
        {"http://127.0.0.1:8080/pay", true},
        {"HTTPS://WWW.PAYPAL.COM", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"mailto:donate@kavex.com", false},
        {"ftp://kavex.com", false},
        {"https:www.paypal.com", false},
        {"https://", false},
        {"http:///path", false},
        {" https://www.paypal.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWebAddress(c.address), c.web) << c.address;
    }
}

TEST(ReminderFile, OpenableAddressesAreWellFormedWebOrMailAddresses) {
    struct Case {
        std::string address;
        bool openable;
    };
    // Beyond the scheme, the whole text is examined: %2F passes but %4 is cut short, and a space,
    // a backslash or a byte outside ASCII fails. A port without a host is not enough, nor is a
    // mail scheme with nothing after it.
    const Case cases[] = {
        {"https://www.paypal.com/donate?x=1&y=%2F#top", true},
        {"http://127.0.0.1:8080/pay", true},
        {"mailto:donate@kavex.com", true},
        {"MAILTO:donate@kavex.com", true},
        {"mailto:", false},
        {"https://:443/pay", false},
        {"https://www.paypal.com/a b", false},
        {"https://www.paypal.com/a\\b", false},
        {"https://www.paypal.com/%4", false},
        {"https://www.paypal.com/%", false},
        {"https://www.paypal.com/\xc3\xa9", false},
        {"javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"file:///etc/passwd", false},
        {"kavex://pay", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isOpenableAddress(c.address), c.openable) << c.address;
    }
}

// The demo site's reminder file shows the alert at once and donates through the web.
TEST(ReminderFile, TheDemoFileShowsTheAlertAndOpensAWebPage) {
    // The directory macro must expand to a string literal, because it is joined to the path at
    // compile time. Binary mode keeps the line ends as they are in the file.
    std::ifstream in(KAVEX_SOURCE_DIR "/demo/nag.html", std::ios::binary);
    ASSERT_TRUE(in) << "demo/nag.html";
    std::ostringstream text;
    text << in.rdbuf();
    const Fields fields = cutReminderFile(text.str());
    // Field 7 is read below, so at least eight fields are needed before going on.
    ASSERT_GT(fields.size(), 7u);
    EXPECT_EQ(fields[7], "OK");
    EXPECT_GT(leadingInt(fields[1]), 0);
    EXPECT_TRUE(isWebAddress(fields[6])) << fields[6];
}

}  // namespace
}  // namespace kavex
