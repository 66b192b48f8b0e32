// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/FakePlatform.h"
#include "tests/support/LoopbackService.h"

namespace kavex::test {
namespace {

// Checks how a refresh turns the service's status record into title colours and, if a sender asks
// for it, into the frame label. A loopback peer serves a prepared record, updateStatus fetches it
// through the panel's link, and the controller colours its buttons from the result; without a peer
// the initial record is shown. The tests read back the last colours, the number of times a button
// was coloured, or the shared trace when order matters.
constexpr Color G = Color::greenColor();
constexpr Color R = Color::redColor();

// Colours of bOff, bOn, bTrace, bSplit, bAuto, bMirror, bVideo, bApp, bPhone, bLocked, bFlip.
std::vector<Color> colours(FakePanel& panel) {
    std::vector<Color> result;
    for (int tag : {TagOff, TagOn, TagTrace, TagSplit, TagAuto, TagMirror, TagVideo, TagApp,
                    TagPhone, TagLocked, TagFlip}) {
        // A button that was never coloured yields a made-up colour equal to neither green nor red,
        // so leaving one out fails the comparison.
        result.push_back(panel.button(tag).titleColor.value_or(Color{1, 2, 3, 4}));
    }
    return result;
}

TEST(StatusDisplay, ColoursFollowTheRecord) {
    struct Case {
        const char* name;
        // Edits the initial record in place, so a row states only what differs from the defaults.
        void (*change)(TunerStatus&);
        std::vector<Color> expected;
    };
    // Any non-zero flag byte counts as set, so -128 lights On and 255, stored as -1, lights
    // Mirror. App, Phone and Locked all follow the one policy field: at most one is green, and an
    // unknown policy such as 3 or -1 lights none.
    const Case cases[] = {
        {"defaults", [](TunerStatus&) {}, {R, G, R, R, R, R, R, G, R, R, R}},
        {"off", [](TunerStatus& s) { s.on = 0; }, {G, R, R, R, R, R, R, G, R, R, R}},
        {"on is any non-zero",
         [](TunerStatus& s) { s.on = -128; },
         {R, G, R, R, R, R, R, G, R, R, R}},
        {"mirror 255",
         [](TunerStatus& s) { s.mirror = static_cast<std::int8_t>(255); },
         {R, G, R, R, R, G, R, G, R, R, R}},
        {"every flag",
         [](TunerStatus& s) {
             // mirror is not part of this chain, so its title is expected red in this row.
             s.trace = s.split = s.autoSwitch = s.video = s.flip = 1;
             s.orientationPolicy = PolicyLocked;
         },
         {R, G, G, G, G, R, G, R, R, G, G}},
        // One row per flag with only that field set, so that swapped fields show.
        {"trace only", [](TunerStatus& s) { s.trace = 1; }, {R, G, G, R, R, R, R, G, R, R, R}},
        {"split only", [](TunerStatus& s) { s.split = 1; }, {R, G, R, G, R, R, R, G, R, R, R}},
        {"autoSwitch only",
         [](TunerStatus& s) { s.autoSwitch = 1; },
         {R, G, R, R, G, R, R, G, R, R, R}},
        {"video only", [](TunerStatus& s) { s.video = 1; }, {R, G, R, R, R, R, G, G, R, R, R}},
        {"flip only", [](TunerStatus& s) { s.flip = 1; }, {R, G, R, R, R, R, R, G, R, R, G}},
        {"locked only",
         [](TunerStatus& s) { s.orientationPolicy = PolicyLocked; },
         {R, G, R, R, R, R, R, R, R, G, R}},
        {"phone",
         [](TunerStatus& s) { s.orientationPolicy = PolicyPhone; },
         {R, G, R, R, R, R, R, R, G, R, R}},
        {"policy 3",
         [](TunerStatus& s) { s.orientationPolicy = 3; },
         {R, G, R, R, R, R, R, R, R, R, R}},
        {"policy -1",
         [](TunerStatus& s) { s.orientationPolicy = -1; },
         {R, G, R, R, R, R, R, R, R, R, R}},
        {"uninterpreted bytes mean nothing",
         [](TunerStatus& s) {
             // These bytes change no colour, yet they must still arrive unchanged for the byte
             // comparison at the end of the loop.
             s.reserved1 = 0;
             s.reserved3[0] = s.reserved12[0] = s.reserved15 = 0xff;
         },
         {R, G, R, R, R, R, R, G, R, R, R}},
    };
    for (const Case& c : cases) {
        TunerStatus record = TunerStatus::initial();
        record.portraitFrame = {0, 0, 320, 480};
        c.change(record);
        // The peer is built only after change() has run, so that it serves the edited record.
        LoopbackService peer(record);
        FakePanel panel(peer.port());
        panel.controller.updateStatus(RefreshSender::None);
        EXPECT_EQ(colours(panel), c.expected) << c.name;
        // Compares the whole record as received, including the reserved bytes and frames that the
        // colours do not reveal.
        EXPECT_EQ(std::memcmp(&panel.link.status, &record, sizeof record), 0) << c.name;
    }
}

TEST(StatusDisplay, NoServiceShowsTheInitialRecordOnEveryButton) {
    FakePanel panel;  // its port refuses connections
    panel.controller.updateStatus(RefreshSender::None);
    EXPECT_EQ(colours(panel), (std::vector<Color>{R, G, R, R, R, R, R, G, R, R, R}));
    for (int tag : {TagOff, TagOn, TagApp, TagFlip}) {
        // A count of one shows that the failed exchange still coloured the button, rather than
        // leaving it as it was.
        EXPECT_EQ(panel.button(tag).colorSets, 1);
    }
}

TEST(StatusDisplay, ASenderWritesTheCurrentOrientationsFrame) {
    TunerStatus record = TunerStatus::initial();
    record.portraitFrame = {0, 0, 320, 480};
    record.landscapeFrame = {-4, 2.5f, 480, 320};
    LoopbackService peer(record);

    FakePanel panel(peer.port());
    panel.modeLabel.value = "Portrait mode parameters";
    panel.controller.updateStatus(RefreshSender::None);
    EXPECT_EQ(panel.modeLabel.value, "Portrait mode parameters");

    panel.controller.updateStatus(RefreshSender::Controller);
    EXPECT_EQ(panel.modeLabel.value, "Frame: {{0, 0}, {320, 480}}");

    // The offset alone picks the frame: 0 took the portrait one above and 4 takes the landscape
    // one, while the peer's record stays the same.
    panel.controller.offset = 4;
    panel.controller.updateStatus(RefreshSender::Controller);
    EXPECT_EQ(panel.modeLabel.value, "Frame: {{-4, 2.5}, {480, 320}}");
    // Three refreshes made three queries, so switching orientation does not reuse the record
    // fetched before.
    EXPECT_EQ(peer.queries(), 3);
}

// The title colours as the buttons received them, in order.
std::vector<std::string> recolourings(FakePanel& panel) {
    std::vector<std::string> result;
    for (const std::string& step : panel.platform.trace.steps()) {
        // rfind from position 0 matches only at the start of the step. The prefix has 7
        // characters, so "colour 9 green" becomes "9 green".
        if (step.rfind("colour ", 0) == 0) {
            result.push_back(step.substr(7));
        }
    }
    return result;
}

TEST(StatusDisplay, RecoloursTheElevenButtonsInTheirOrderOnEveryRefresh) {
    TunerStatus record = TunerStatus::initial();
    record.on = 0;
    // A mix of set and clear fields gives neighbouring buttons different colours, so the list
    // shows swapped colours as well as a changed order.
    record.split = record.mirror = record.flip = 1;
    record.orientationPolicy = PolicyPhone;
    LoopbackService peer(record);
    FakePanel panel(peer.port());

    panel.controller.updateStatus(RefreshSender::None);
    // bOff, bOn, bTrace, bSplit, bAuto, bMirror, bVideo, bApp, bPhone, bLocked, bFlip.
    const std::vector<std::string> once = {
        "9 green", "10 red", "13 red",   "17 green", "18 red",   "11 green",
        "12 red",  "14 red", "15 green", "16 red",   "19 green",
    };
    EXPECT_EQ(recolourings(panel), once);

    // Again all eleven, in the same order, though no colour changes; the label comes after them.
    panel.modeLabel.trace = &panel.platform.trace;
    // The label was tied to the trace only just before this call, so its text can be placed after
    // the colours in the same list.
    panel.controller.updateStatus(RefreshSender::Controller);
    std::vector<std::string> twice = once;
    // The trace is never cleared, so the second refresh must appear as the same eleven entries
    // again after the first.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(recolourings(panel), twice);
    const std::vector<std::string> steps = panel.platform.trace.steps();
    // Guards the size() - 2 index below, which would wrap round on a shorter trace.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 2], "colour 19 green");
    EXPECT_EQ(steps.back(), "label Frame: {{0, 0}, {0, 0}}");
}

TEST(StatusDisplay, AnEmptyOutletIsPassedOver) {
    FakePanel panel;
    // The button object still exists in the panel; only the controller's pointer to it is gone, so
    // its count below must stay 0.
    panel.controller.bMirror = nullptr;
    panel.controller.updateStatus(RefreshSender::None);
    EXPECT_EQ(panel.button(TagMirror).colorSets, 0);
    // bFlip is coloured last, so its red shows that the refresh went on past the empty outlet to
    // the end.
    EXPECT_EQ(panel.button(TagFlip).titleColor, R);
}

}  // namespace
}  // namespace kavex::test
