// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "tests/support/FakePlatform.h"
#include "tests/support/LoopbackService.h"

namespace kavex::test {
namespace {

// Checks how the panel keeps up with the service while it is visible and what it shows when an
// exchange fails. A loopback peer answers, stalls or closes as told, and the panel's link talks to
// it in real time, while the fake clock drives the repeat. Visibility, the calibration view and
// the information page start and pause that repeat, and a failed or slow exchange postpones the
// next one. The tests see all this as counts of queries or accepted connections on the peer, so
// the advances must be made in the order written.
constexpr Color G = Color::greenColor();
constexpr Color R = Color::redColor();

// Starts from the initial record so that the on titles are all that differs between two such
// records.
TunerStatus recordWithOn(std::int8_t on) {
    TunerStatus record = TunerStatus::initial();
    record.on = on;
    return record;
}

TEST(Reachability, TheLineShowsWhileTheLastExchangeFailedAndGoesWithTheFirstGoodOne) {
    LoopbackService peer(TunerStatus::initial());
    FakePanel panel;  // its port refuses connections
    struct Step {
        const char* name;
        std::uint16_t port;
        // A plain function pointer, so the lambdas stored here must not capture anything.
        void (*exchange)(KavexTunerViewController&);
        bool hidden;
    };
    auto refresh = [](KavexTunerViewController& c) { c.updateStatus(RefreshSender::None); };
    auto commit = [](KavexTunerViewController& c) { c.updateFrame({1, 2, 300, 200}); };
    // The steps share one panel and build on each other: each good exchange has to clear the line
    // left by the failure before it, and refreshes and frame commits must do so alike.
    const Step steps[] = {
        {"refresh, nobody", 1, refresh, false},
        {"refresh, service", peer.port(), refresh, true},
        {"frame, nobody", 1, commit, false},
        {"frame, service", peer.port(), commit, true},
        {"refresh after a frame, nobody", 1, refresh, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Only the link is replaced, to change the port; the line belongs to the panel and carries
        // its state from step to step.
        panel.link = ServiceLink(step.port);
        step.exchange(panel.controller);
        EXPECT_EQ(panel.reachabilityLine.hidden, step.hidden);
        // The text stays the same whether the line shows or not; only hidden changes.
        EXPECT_EQ(panel.reachabilityLine.value, "Kavex2 service not reachable");
    }
    // The line stands apart: the mode label and the titles are as the record leaves them.
    EXPECT_EQ(panel.modeLabel.value, "Frame: {{1, 2}, {300, 200}}");
    EXPECT_EQ(panel.button(TagOn).titleColor, G);
    EXPECT_EQ(panel.button(TagOff).titleColor, R);
}

TEST(Reachability, AShortReplyIsNoGoodExchange) {
    LoopbackService shortReply(Behaviour::shortReply(sizeof(TunerStatus) - 1));
    FakePanel panel(shortReply.port());
    panel.controller.updateStatus(RefreshSender::None);
    // One accepted connection shows that the failure came from the reply and not from connecting.
    EXPECT_EQ(shortReply.connections(1).size(), 1u);
    EXPECT_EQ(panel.reachabilityLine.hidden, false);
    // A reply one byte short fails the exchange without counting as a timeout, so the two
    // conditions stay apart.
    EXPECT_FALSE(panel.link.lastExchangeHitBound());
}

TEST(LiveStatus, RefreshesEverySecondWhileVisibleLeavingTheModeLabel) {
    LoopbackService peer(recordWithOn(1));
    FakePanel panel(peer.port());
    panel.modeLabel.value = "Portrait mode parameters";
    // Becoming visible does not refresh at once; the first refresh falls a full second later, so
    // there is no query at 0.99 s and one at 1.00 s.
    panel.controller.windowVisibilityChanged(true);
    panel.platform.advance(0.99);
    EXPECT_EQ(peer.queries(), 0);
    panel.platform.advance(0.01);
    EXPECT_EQ(peer.queries(), 1);
    EXPECT_EQ(panel.button(TagOn).titleColor, G);

    // A change made elsewhere shows within a second.
    peer.setRecord(recordWithOn(0));
    panel.platform.advance(1.0);
    EXPECT_EQ(peer.queries(), 2);
    EXPECT_EQ(panel.button(TagOn).titleColor, R);
    EXPECT_EQ(panel.button(TagOff).titleColor, G);
    panel.platform.advance(3.0);
    // Two queries so far and one for each of the 3 s just passed make 5.
    EXPECT_EQ(peer.queries(), 5);
    EXPECT_EQ(panel.modeLabel.value, "Portrait mode parameters");
}

TEST(LiveStatus, StopsWhileHiddenAndResumesAtTheSameRate) {
    LoopbackService peer(TunerStatus::initial());
    FakePanel panel(peer.port());
    panel.controller.windowVisibilityChanged(true);
    panel.platform.advance(2.0);
    EXPECT_EQ(peer.queries(), 2);

    panel.controller.windowVisibilityChanged(false);
    panel.platform.advance(5.0);
    EXPECT_EQ(peer.queries(), 2);
    // Hiding removes the scheduled call itself, rather than leaving one that wakes up and finds
    // the window hidden.
    EXPECT_EQ(panel.platform.pendingCalls(), 0u);

    // Shown, hidden and shown again within a second: still one refresh a second.
    panel.controller.windowVisibilityChanged(true);
    panel.platform.advance(0.5);
    panel.controller.windowVisibilityChanged(false);
    panel.controller.windowVisibilityChanged(true);
    panel.platform.advance(3.5);
    // 0.5 + 3.5 = 4 s have passed since the window was shown again, giving 4 refreshes. Starting
    // the second afresh at the toggle would give only 3, and leaving the old series running beside
    // a new one would give more.
    EXPECT_EQ(peer.queries(), 2 + 4);
}

TEST(LiveStatus, PausesWhileTheCalibrationViewOrTheInformationPageIsOpen) {
    LoopbackService peer(TunerStatus::initial());
    struct Case {
        const char* name;
        void (*open)(FakePanel&);
        void (*close)(FakePanel&);
    };
    const Case cases[] = {
        {"calibration view", [](FakePanel& p) { p.controller.size(); },
         [](FakePanel& p) { p.controller.done(); }},
        {"information page", [](FakePanel& p) { p.controller.info(); },
         [](FakePanel& p) {
             EXPECT_FALSE(p.controller.shouldStartLoadWithRequest(
                 &p.webView, "https://www.kavex.com/back.html", 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePanel panel(peer.port());
        // The peer serves both rows and its count runs on, so each row measures from here.
        const int before = peer.queries();
        panel.controller.windowVisibilityChanged(true);
        panel.platform.advance(1.0);
        EXPECT_EQ(peer.queries(), before + 1);
        c.open(panel);
        panel.platform.advance(4.0);
        EXPECT_EQ(peer.queries(), before + 1);
        c.close(panel);
        panel.platform.advance(2.0);
        // One refresh before opening and two in the 2 s after closing; the 4 s in between added
        // none.
        EXPECT_EQ(peer.queries(), before + 3);
    }
}

TEST(LiveStatus, AfterAnExchangeRanIntoItsBoundItSkipsAndTriesAgainLater) {
    // It never answers, so each exchange runs into its bound.
    LoopbackService peer(Behaviour::stall());
    FakePanel panel(peer.port());
    panel.controller.windowVisibilityChanged(true);
    panel.platform.advance(1.0);
    // accepted() counts connections, which a peer that never answers still takes.
    ASSERT_EQ(peer.accepted(), 1);
    ASSERT_TRUE(panel.link.lastExchangeHitBound());
    EXPECT_EQ(panel.reachabilityLine.hidden, false);

    // The next turn is skipped; the one a few seconds later tries again.
    const double holdOff = KavexTunerViewController::liveStatusHoldOff;
    // The next try is due one second plus the hold-off after the failed one. This stops 0.01 s
    // before it, and the step below reaches it.
    panel.platform.advance(1.0 + holdOff - 0.01);
    EXPECT_EQ(peer.accepted(), 1);
    panel.platform.advance(0.01);
    EXPECT_EQ(peer.accepted(), 2);

    // Once the service answers again, the refresh is back to once a second.
    peer.setBehaviour(Behaviour::answer());
    // The second try also failed and so holds off again. The third, answered, comes after the same
    // wait, and 3 s at the normal pace then bring the count from 3 to 6.
    panel.platform.advance(1.0 + holdOff);
    EXPECT_EQ(peer.accepted(), 3);
    EXPECT_EQ(panel.reachabilityLine.hidden, true);
    panel.platform.advance(3.0);
    EXPECT_EQ(peer.accepted(), 6);
}

TEST(LiveStatus, HoldsOffAfterAnyExchangeThatFailedOrWasSlowNotOnlyAtTheBound) {
    using std::chrono::milliseconds;
    constexpr std::size_t whole = sizeof(TunerStatus);
    struct Case {
        const char* name;
        Behaviour behaviour;
        bool holdsOff;
    };
    // Each of the slow ones closes about 85 ms after the command, short of the 100 ms bound.
    const Case cases[] = {
        {"answers at once", Behaviour::answer(), false},
        {"whole record, the last byte after 85 ms", Behaviour::split({whole - 1}, milliseconds(85)),
         true},
        {"one byte, then a second after 85 ms and the close",
         Behaviour::split({1}, milliseconds(85), Bytes(2, 0)), true},
        {"closes at once", Behaviour::closeBeforeReading(), true},
        {"never answers", Behaviour::stall(), true},
    };
    // The delayed rows rest on 85 ms counting as slow; with a higher limit the whole but late
    // record would no longer hold off.
    static_assert(ServiceLink::slowExchange < milliseconds(85));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackService peer(c.behaviour);
        FakePanel panel(peer.port(), ServiceLink::slowExchange);
        panel.controller.windowVisibilityChanged(true);
        panel.platform.advance(1.0);
        ASSERT_EQ(peer.accepted(), 1);
        // Checked in one direction only, because a loaded machine may make even a prompt answer
        // slow.
        if (c.holdsOff) {
            EXPECT_TRUE(panel.link.lastExchangeFailedOrSlow());
        }
        // 20 s of refreshes: one every second plus the hold-off, or one a second (a loaded
        // machine may make an exchange or two slow).
        panel.platform.advance(19.0);
        // Counts the whole periods in 20 s. With a hold-off of 3 s, for instance, exchanges would
        // fall at 1, 5, 9, 13 and 17 s, which is 20 / 4 = 5.
        const int held =
            static_cast<int>(20.0 / (1.0 + KavexTunerViewController::liveStatusHoldOff));
        if (c.holdsOff) {
            EXPECT_EQ(peer.accepted(), held);
        } else {
            // Allows two slow exchanges that each cost three refreshes, so at least 20 - 6 = 14
            // are needed.
            EXPECT_GE(peer.accepted(), 20 - 2 * 3);
        }
    }
}

}  // namespace
}  // namespace kavex::test
