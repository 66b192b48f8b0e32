// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "tests/support/FakePlatform.h"

namespace kavex::test {
namespace {

// Follows the panel through launch, rotation and termination on a fake platform.
// applicationDidFinishLaunching does its work at once and leaves a delayed first refresh, so the
// tests read the recorded calls straight after it and then move the fake clock. The separate lists
// tell what happened, while the trace joins the calls of several fakes into one sequence and so
// tells in what order.
TEST(Launch, RunsItsStepsInOrderAndRefreshesHalfASecondLater) {
    FakePanel panel;
    panel.modeLabel.value = "layout text";
    panel.controller.applicationDidFinishLaunching();

    EXPECT_EQ(panel.platform.logs,
              std::vector<std::string>{"KavexTuner applicationDidFinishLaunching"});
    ASSERT_EQ(panel.platform.shownWindows.size(), 1u);
    EXPECT_EQ(panel.platform.shownWindows[0], &panel.window);
    EXPECT_EQ(panel.mainView.superview, &panel.window);
    EXPECT_EQ(panel.controller.defaults, &panel.platform.settings);
    EXPECT_EQ(panel.versionLabel.value, "v1.4.3");
    EXPECT_EQ(panel.platform.settings.integerForKey("run"), 1);

    // Nothing is coloured until the first refresh, which leaves the label alone.
    EXPECT_FALSE(panel.button(TagOn).titleColor);
    // 0.49 stops just short of the half second and the next 0.01 completes it, which pins the
    // delay from both sides.
    panel.platform.advance(0.49);
    EXPECT_FALSE(panel.button(TagOn).titleColor);
    panel.platform.advance(0.01);
    // No service answers the default fake panel, so this green comes from the initial record,
    // whose on flag is set.
    EXPECT_EQ(panel.button(TagOn).titleColor, Color::greenColor());
    EXPECT_EQ(panel.modeLabel.value, "layout text");
}

TEST(Launch, EveryStepComesInItsPlace) {
    FakePanel panel;
    // An identifier other than the device's own lets launch run to its end, so the trace holds the
    // full sequence.
    panel.platform.buildSettings[BuildSetting::BannedDeviceIdentifier] =
        "fedcba9876543210fedcba9876543210fedcba98";
    panel.controller.applicationDidFinishLaunching();
    // The whole list is compared, so an added, missing or moved step fails. The window shows
    // before the device check, and the run count is both read and written between begin and end
    // exclusive, which keeps the two together.
    EXPECT_EQ(panel.platform.trace.steps(), (std::vector<std::string>{
                                                "log KavexTuner applicationDidFinishLaunching",
                                                "show window",
                                                "build setting BannedDeviceIdentifier",
                                                "device identifier",
                                                "open settings",
                                                "begin exclusive",
                                                "read nagInfo",
                                                "read donated",
                                                "read run",
                                                "read nag",
                                                "write run",
                                                "synchronize",
                                                "end exclusive",
                                                "button -1 hidden",
                                                "in background",
                                                "label v1.4.3",
                                                "after 0.500000",
                                            }));
}

TEST(Launch, TheBannedDeviceExitsAfterTheWindowShowsAndRecordsNothing) {
    struct Case {
        std::string banned;
        bool exits;
    };
    // The last row below differs from this identifier only in its final digit, 8 instead of 7, so
    // comparing a mere prefix would show up.
    const std::string device = "0123456789abcdef0123456789abcdef01234567";
    for (const Case& c : {Case{device, true}, Case{"", false},
                          Case{"0123456789abcdef0123456789abcdef01234568", false}}) {
        FakePanel panel;
        panel.platform.deviceId = device;
        panel.platform.buildSettings[BuildSetting::BannedDeviceIdentifier] = c.banned;
        panel.controller.applicationDidFinishLaunching();
        EXPECT_EQ(panel.platform.shownWindows.size(), 1u);
        // The fake only records the exit code and control comes back, so the checks below prove
        // that launch stops by itself: settings unopened, no run count, no refresh pending.
        EXPECT_EQ(panel.platform.exits, c.exits ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(panel.platform.settingsOpened, c.exits ? 0 : 1) << c.banned;
        EXPECT_EQ(panel.platform.settings.has("run"), !c.exits);
        EXPECT_EQ(panel.platform.pendingCalls(), c.exits ? 0u : 1u);
    }
}

TEST(Orientation, CodesGiveTheFlagAndTheLabel) {
    struct Case {
        int code;
        int offset;
        const char* label;
    };
    // Only 1 and 2 give portrait. Everything else tried here falls to landscape, including 0 and
    // the out-of-range 5 and -1.
    const Case cases[] = {
        {1, 0, "Portrait mode parameters"},   {2, 0, "Portrait mode parameters"},
        {3, 4, "Landscape mode parameters"},  {4, 4, "Landscape mode parameters"},
        {0, 4, "Landscape mode parameters"},  {5, 4, "Landscape mode parameters"},
        {-1, 4, "Landscape mode parameters"},
    };
    for (const Case& c : cases) {
        FakePanel panel;
        // Starting from a frame text shows that a rotation overwrites the label, whichever mode it
        // picks.
        panel.modeLabel.value = "Frame: {{0, 0}, {320, 480}}";
        EXPECT_TRUE(panel.controller.shouldAutorotateToInterfaceOrientation(c.code));
        // The code is kept as it came, even -1; only offset is reduced to 0 or 4.
        EXPECT_EQ(panel.controller.orientation, c.code);
        EXPECT_EQ(panel.controller.offset, c.offset) << c.code;
        EXPECT_EQ(panel.modeLabel.value, c.label) << c.code;
    }
}

TEST(Termination, ClearsTheBadgeEvenWhenNoneWasSet) {
    FakePanel panel;
    // No launch comes first, so termination must not depend on anything the launch steps set up.
    panel.controller.applicationWillTerminate();
    EXPECT_EQ(panel.platform.badges, std::vector<int>{0});
}

}  // namespace
}  // namespace kavex::test
