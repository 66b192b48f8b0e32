// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A frame commit sends, stores and shows the rectangle, with or without a service.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/FakePlatform.h"
#include "tests/support/LoopbackService.h"

namespace kavex::test {
namespace {

// Commits a rectangle through the controller and follows it to the link's status, the mode label
// and a loopback service that records what it receives. The controller's offset chooses between
// the portrait and the landscape frame, and the parameterized tests run both. The last two tests
// check what comes after a commit: a drag builds on it, and a status read replaces it.
constexpr CGRect committed{10, 20, 300, 400};
constexpr CGRect before{1, 2, 3, 4};

struct OrientationCase {
    const char* name;
    int offset;
    std::uint8_t command;
    CGRect TunerStatus::*written;
    CGRect TunerStatus::*untouched;
};

// GoogleTest finds this by the argument's namespace and prints the case name in place of raw
// bytes.
void PrintTo(const OrientationCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameUpdate : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(FrameUpdate, SendsStoresAndShows) {
    const OrientationCase& c = GetParam();
    LoopbackService peer(TunerStatus::initial());
    FakePanel panel(peer.port());
    panel.controller.offset = c.offset;
    // A known value in the other orientation's frame reveals a commit that writes to the wrong one
    // or to both.
    panel.link.status.*c.untouched = before;

    panel.controller.updateFrame(committed);

    EXPECT_EQ(panel.link.status.*c.written, committed);
    EXPECT_EQ(panel.link.status.*c.untouched, before);
    EXPECT_EQ(panel.modeLabel.value, "Frame: {{10, 20}, {300, 400}}");
    // The service receives on its own side of the connection, so the test has to wait for the
    // frame before looking at it.
    const auto frames = peer.framesWhenArrived(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, c.command);
    EXPECT_EQ(frames[0].frame, committed);
}

TEST_P(FrameUpdate, WithoutServiceStillStoresAndShows) {
    const OrientationCase& c = GetParam();
    FakePanel panel;  // nothing listens on its port
    panel.controller.offset = c.offset;
    panel.link.status.*c.untouched = before;

    panel.controller.updateFrame(committed);

    EXPECT_EQ(panel.link.status.*c.written, committed);
    EXPECT_EQ(panel.link.status.*c.untouched, before);
    EXPECT_EQ(panel.modeLabel.value, "Frame: {{10, 20}, {300, 400}}");
    EXPECT_EQ(panel.modeLabel.sets, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, FrameUpdate,
    ::testing::Values(OrientationCase{"Portrait", 0, CommandSetPortraitFrame,
                                      &TunerStatus::portraitFrame, &TunerStatus::landscapeFrame},
                      OrientationCase{"Landscape", 4, CommandSetLandscapeFrame,
                                      &TunerStatus::landscapeFrame, &TunerStatus::portraitFrame}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FrameUpdateThenGesture, StepStartsFromCommittedFrame) {
    LoopbackService peer(TunerStatus::initial());
    FakePanel panel(peer.port());
    panel.link.status.portraitFrame = {0, 0, 320, 480};
    panel.controller.updateFrame(committed);

    panel.controller.touchesBegan(TouchSet({{50, 50}}, &panel.sizeView), TouchEvent{},
                                  &panel.sizeView);
    // The finger moves by 5 and -10, so the origin goes from 10, 20 to 15, 10 and the size stays.
    // Starting from the frame set before the commit would give 5, -10 with size 320 by 480.
    panel.controller.touchesMoved(TouchSet({{55, 40}}, &panel.sizeView), TouchEvent{},
                                  &panel.sizeView);

    EXPECT_EQ(panel.link.status.portraitFrame, (CGRect{15, 10, 300, 400}));
    const auto frames = peer.framesWhenArrived(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].frame, committed);
    EXPECT_EQ(frames[2].frame, (CGRect{15, 10, 300, 400}));
}

TEST(FrameUpdateThenRefresh, ServiceFrameReplacesCommitted) {
    TunerStatus reported = TunerStatus::initial();
    reported.portraitFrame = {4, 4, 200, 200};
    LoopbackService peer(reported);
    FakePanel panel(peer.port());
    panel.controller.updateFrame(committed);

    // The peer still reports the frame it was built with, not the committed one, and what the
    // service reports wins over the local value.
    panel.link.readStatus();

    EXPECT_EQ(panel.link.status.portraitFrame, reported.portraitFrame);
}

}  // namespace
}  // namespace kavex::test
