// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FakePlatform.h"

namespace kavex::test {
namespace {

// Checks how the panel's controller opens, steers and closes its web page. Each test calls info()
// on a fake panel, then passes addresses to shouldStartLoadWithRequest or reports a back request
// or a failed load. The outcome is read from what the fakes recorded: loads and replacement texts
// on the web view, handed-off addresses and animations on the platform, and the info view's
// superview. The recorded lists grow and a closed page stays closed, so the table tests build a
// fresh panel for each row.
const std::string Base = "https://www.kavex.com";

class InformationPage : public ::testing::Test {
protected:
    // Asks the link rule about an address as if the user had tapped it, unless another type is
    // given. A false answer alone is ambiguous: it can mean handed to the system, page closed or
    // plainly refused, so it has to be read together with panel.platform.opened or open().
    bool rule(const std::string& address, unsigned type = NavigationTypeLinkClicked) {
        return panel.controller.shouldStartLoadWithRequest(&panel.webView, address, type);
    }
    // The view tree itself is the open state: the info view hangs in the main view while the page
    // shows.
    bool open() const { return panel.infoView.superview == &panel.mainView; }

    FakePanel panel;
};

TEST_F(InformationPage, InfoLoadsTheFirstPageAndFlipsItInFromTheRight) {
    panel.controller.info();
    EXPECT_EQ(panel.webView.loads, std::vector<std::string>{Base + "/info13.html"});
    ASSERT_EQ(panel.platform.animations.size(), 1u);
    // This refers into the animations vector, which the second info() below may enlarge, so checks
    // on turn must stay above that call.
    const RecordedAnimation& turn = panel.platform.animations.front();
    EXPECT_EQ(turn.view, &panel.mainView);
    EXPECT_EQ(turn.transition, Transition::FlipFromRight);
    EXPECT_EQ(turn.seconds, 1.0);
    ASSERT_TRUE(open());
    // The last subview is the frontmost one in UIKit's order, so the page lies over whatever the
    // main view already held.
    EXPECT_EQ(panel.mainView.subviews.back(), &panel.infoView);
    // The first page passes the link rule.
    EXPECT_TRUE(rule(panel.webView.loads.front()));
    // Every info loads the first page anew.
    panel.controller.info();
    EXPECT_EQ(panel.webView.loads.size(), 2u);
}

TEST_F(InformationPage, InfoViewCoversTheMainViewInEitherOrientation) {
    struct Case {
        // 0 stands for portrait and 4 for landscape, the two values the rotation handler stores.
        int offset;
        CGRect mainFrame;
        CGRect infoFrame;
    };
    // The info view is placed in the main view's own coordinates, so its origin is 0, 0 even when
    // the main view sits 20 down. With offset 4 a 320 by 460 main view gives 460 by 320, because
    // the longer side has to become the width.
    const Case cases[] = {
        {0, {0, 0, 320, 460}, {0, 0, 320, 460}},
        {4, {0, 0, 320, 460}, {0, 0, 460, 320}},
        // A main view that already has the landscape shape keeps it.
        {4, {0, 0, 460, 320}, {0, 0, 460, 320}},
        {0, {0, 20, 320, 460}, {0, 0, 320, 460}},
    };
    for (const Case& c : cases) {
        FakePanel fresh;
        // Offset and main frame must be set before info(), which works out the info view's frame
        // from them.
        fresh.controller.offset = c.offset;
        fresh.mainView.frameValue = c.mainFrame;
        fresh.controller.info();
        EXPECT_EQ(fresh.infoView.frameValue, c.infoFrame) << "offset " << c.offset;
    }
}

TEST_F(InformationPage, LinkRule) {
    struct Case {
        std::string address;
        // Exactly one of the three flags holds in each row: load in place, hand to the system, or
        // close the page.
        bool loads;
        bool toSystem;
        bool closes;
    };
    // The rows bear out three steps in order. The text back.html closes the page wherever it
    // stands, even in a query or a mail address; otherwise an address that begins with the base
    // plus /info loads in place; the rest goes to the system. A longer host that merely starts
    // with the base text fails the second step, since /info does not follow directly.
    const Case cases[] = {
        {Base + "/info13.html", true, false, false},
        {Base + "/info2.html", true, false, false},
        {Base + "/information.html?x=1", true, false, false},
        {Base + "/about.html", false, true, false},
        {Base, false, true, false},
        {"https://elsewhere.example/info2.html", false, true, false},
        {"https://www.kavex.com.elsewhere.example/info2.html", false, true, false},
        {"mailto:someone@example.com", false, true, false},
        {Base + "/back.html", false, false, true},
        {"https://elsewhere.example/back.html", false, false, true},
        {"https://elsewhere.example/page?next=/back.html", false, false, true},
        {"mailto:back.html@example.com", false, false, true},
        // Rule 1 comes before the in-place rule.
        {Base + "/info2.html?back.html", false, false, true},
        // Addresses are compared as they stand, not normalised.
        {"http://www.kavex.com/info2.html", false, true, false},
        {"https://WWW.kavex.com/info2.html", false, true, false},
        {"HTTPS://www.kavex.com/info2.html", false, true, false},
        {Base + "/Info2.html", false, true, false},
        {"MAILTO:someone@example.com", false, true, false},
        {Base + "/back.HTML", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        FakePanel fresh;
        fresh.controller.info();
        // info() has already recorded its own turn, so closing is measured as one more than this
        // count.
        const std::size_t turns = fresh.platform.animations.size();
        const bool answer = fresh.controller.shouldStartLoadWithRequest(&fresh.webView, c.address,
                                                                        NavigationTypeLinkClicked);
        EXPECT_EQ(answer, c.loads);
        // The whole list is compared, so a second hand-off or an altered address fails as well as
        // a missing one.
        EXPECT_EQ(fresh.platform.opened,
                  c.toSystem ? std::vector<std::string>{c.address} : std::vector<std::string>{});
        EXPECT_EQ(fresh.infoView.superview == nullptr, c.closes);
        if (c.closes) {
            ASSERT_EQ(fresh.platform.animations.size(), turns + 1);
            const RecordedAnimation& turn = fresh.platform.animations.back();
            EXPECT_EQ(turn.view, &fresh.mainView);
            EXPECT_EQ(turn.transition, Transition::FlipFromLeft);
            EXPECT_EQ(turn.seconds, 1.0);
        } else {
            EXPECT_EQ(fresh.platform.animations.size(), turns);
        }
        // The rule never loads or replaces anything itself.
        EXPECT_EQ(fresh.webView.loads.size(), 1u);
        EXPECT_TRUE(fresh.webView.htmls.empty());
    }
}

TEST_F(InformationPage, TheSiteComesFromTheBuildSetting) {
    // The setting replaces the base for the link rule as well as for the first load, so a page on
    // the usual site now counts as outside.
    panel.platform.buildSettings[BuildSetting::InfoSiteBase] = "http://127.0.0.1:8123";
    panel.controller.info();
    EXPECT_EQ(panel.webView.loads, std::vector<std::string>{"http://127.0.0.1:8123/info13.html"});
    EXPECT_TRUE(rule("http://127.0.0.1:8123/info2.html"));
    EXPECT_FALSE(rule(Base + "/info2.html"));
    EXPECT_EQ(panel.platform.opened, std::vector<std::string>{Base + "/info2.html"});
}

// Only the user's own link or form reaches the system; the page's own navigations never do.
TEST_F(InformationPage, OnlyUserStartedNavigationsReachTheSystem) {
    // This address has neither the back text nor the base in it, so the navigation type alone
    // decides whether it is handed on.
    const std::string out = "https://elsewhere.example/";
    struct Case {
        unsigned type;
        bool toSystem;
    };
    // The last row is a bare number without a named type; such a type must not reach the system
    // either.
    const Case cases[] = {
        {NavigationTypeLinkClicked, true},
        {NavigationTypeFormSubmitted, true},
        {NavigationTypeBackForward, false},
        {NavigationTypeReload, false},
        {NavigationTypeFormResubmitted, false},
        {NavigationTypeOther, false},
        {6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FakePanel fresh;
        fresh.controller.info();
        // The web view is refused both addresses for each type. A type that may hand off leaves
        // two entries in opened, one web and one mail, and the others leave none.
        EXPECT_FALSE(fresh.controller.shouldStartLoadWithRequest(&fresh.webView, out, c.type));
        EXPECT_FALSE(fresh.controller.shouldStartLoadWithRequest(&fresh.webView,
                                                                 "mailto:a@example.com", c.type));
        EXPECT_EQ(fresh.platform.opened.size(), c.toSystem ? 2u : 0u);
        // In place and back are the same whoever started them.
        EXPECT_TRUE(fresh.controller.shouldStartLoadWithRequest(&fresh.webView,
                                                                Base + "/info2.html", c.type));
        // Back comes last because it closes the page, and the checks above are meant to run while
        // it is open.
        EXPECT_FALSE(fresh.controller.shouldStartLoadWithRequest(&fresh.webView,
                                                                 Base + "/back.html", c.type));
        EXPECT_FALSE(fresh.infoView.superview != nullptr);
    }
}

// Each of the user's taps hands its own address on, however soon it follows the one before.
TEST_F(InformationPage, EveryUserStartedHandOffReachesTheSystem) {
    panel.controller.info();
    std::vector<std::string> addresses;
    // The fake clock stands still between these five taps, so any minimum delay between hand-offs
    // would show as a missing address.
    for (int i = 0; i < 5; ++i) {
        addresses.push_back("https://elsewhere.example/" + std::to_string(i));
        EXPECT_FALSE(rule(addresses.back()));
    }
    panel.platform.advance(0.6);
    addresses.push_back("mailto:a@example.com");
    EXPECT_FALSE(rule(addresses.back(), NavigationTypeFormSubmitted));
    EXPECT_EQ(panel.platform.opened, addresses);
}

// Escape and the panel's own Back control close the page as the back link does.
TEST_F(InformationPage, ThePlatformsWayBackClosesThePageLikeTheBackLink) {
    panel.controller.info();
    panel.controller.webViewDidRequestBack(&panel.webView);
    EXPECT_FALSE(open());
    // One turn from info() and one from closing.
    ASSERT_EQ(panel.platform.animations.size(), 2u);
    const RecordedAnimation& turn = panel.platform.animations.back();
    EXPECT_EQ(turn.view, &panel.mainView);
    EXPECT_EQ(turn.transition, Transition::FlipFromLeft);
    EXPECT_EQ(turn.seconds, 1.0);
    // Closed already: nothing turns.
    panel.controller.webViewDidRequestBack(&panel.webView);
    EXPECT_EQ(panel.platform.animations.size(), 2u);
    // The back request closes the page directly: the web view gets no further load and no address
    // is handed on.
    EXPECT_TRUE(panel.webView.loads.size() == 1u && panel.platform.opened.empty());
}

TEST_F(InformationPage, LoadFailureShowsTheFailureTextAndThePageStaysOpen) {
    panel.controller.info();
    panel.controller.didFailLoadWithError(&panel.webView, "offline");
    // The text replaces the page's content instead of being loaded, so loads keeps its single
    // entry below. The error passed in, "offline", does not appear in it.
    EXPECT_EQ(panel.webView.htmls, std::vector<std::string>{"Internet required."});
    EXPECT_TRUE(open());
    // The single animation is the turn from info(), so the failure has not flipped the page away.
    EXPECT_EQ(panel.platform.animations.size(), 1u);
    EXPECT_EQ(panel.webView.loads.size(), 1u);
    EXPECT_TRUE(panel.platform.opened.empty());
}

}  // namespace
}  // namespace kavex::test
