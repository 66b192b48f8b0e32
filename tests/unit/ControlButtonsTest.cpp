// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>
#include <vector>

#include "panel/HelpTexts.h"
#include "tests/support/FakePlatform.h"

namespace kavex::test {
namespace {

// Presses fake panel buttons on a clock that moves when told to, and checks the names posted, the
// help alerts, the repeats of a held button and the delayed status refreshes. A press goes through
// Buttons into the controller, advance runs what has come due, and releasing a fake button reports
// the lift to whoever registered on it. Expected posts are built as pairs of time and name and
// compared in order. Looped cases get a fresh Buttons each, so help marks and pending calls don't
// leak from one to the next.
std::string name(int tag) {
    return "com.kavex.position." + std::to_string(tag);
}

// A panel past launch: the settings store is open, the clock at zero.
struct Buttons {
    // No launch runs in these tests, so the controller gets its settings store here. A press looks
    // up the help marks in it.
    Buttons() { panel.controller.defaults = &panel.platform.settings; }

    void press(Button& button) { panel.controller.pressed(&button); }
    void press(int tag) { press(panel.button(tag)); }
    void advance(double seconds) { panel.platform.advance(seconds); }
    // The key of a help mark is the tag in decimal, so tag 0 is marked under "0". A marked button
    // skips the alert and acts on its very first press.
    void seeHelp(int tag) { panel.platform.settings.setBool(std::to_string(tag), true); }

    // Names posted at each time, in order.
    std::vector<std::pair<double, std::string>> posts() const {
        return panel.platform.notifications;
    }
    // Status refreshes so far: every refresh recolours bOn; one with the label also sets it.
    int refreshes() { return panel.button(TagOn).colorSets; }
    int labelRefreshes() const { return panel.modeLabel.sets; }

    FakePanel panel;
};

// Posts at these clock times, all with one name.
std::vector<std::pair<double, std::string>> at(std::vector<double> times, int tag) {
    std::vector<std::pair<double, std::string>> result;
    for (double t : times) {
        result.emplace_back(t, name(tag));
    }
    return result;
}

void expectPostTimes(const Buttons& b, const std::vector<std::pair<double, std::string>>& want) {
    const auto got = b.posts();
    // When the counts differ, this leaves the helper but not the calling test, and keeps the loop
    // from indexing past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-6) << "post " << i;
        EXPECT_EQ(got[i].second, want[i].second) << "post " << i;
    }
}

struct HelpCase {
    int tag;
    bool onFirstUse;  // the alert shows the tag's help text on the button's first press
};

const HelpCase helpCases[] = {
    {0, true},  {1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false}, {7, false},
    {8, false}, {9, true},  {10, true}, {11, true}, {12, true}, {13, true}, {14, true}, {15, true},
    {16, true}, {17, true}, {18, true}, {19, true}, {20, true}, {21, true},
};
// A help text added or removed without a matching row here stops the build. It also keeps the
// index into HelpTexts in range, since the highest tag is 21 and the size is 22.
static_assert(std::size(helpCases) == HelpTexts.size());

TEST(ControlButtons, FirstPressPostsShowsHelpAndStops) {
    for (const HelpCase& c : helpCases) {
        if (!c.onFirstUse) {
            continue;
        }
        SCOPED_TRACE(c.tag);
        Buttons b;
        b.press(c.tag);

        expectPostTimes(b, at({0}, c.tag));
        ASSERT_EQ(b.panel.platform.alerts.size(), 1u);
        const RecordedAlert& alert = b.panel.platform.alerts[0];
        EXPECT_EQ(alert.content.title, "What does this button do?");
        EXPECT_EQ(alert.content.message, HelpTexts[static_cast<std::size_t>(c.tag)]);
        EXPECT_EQ(alert.content.cancelButtonTitle, "OK");
        EXPECT_TRUE(alert.content.otherButtonTitles.empty());
        EXPECT_TRUE(alert.content.ownTexts);  // shown in the user's language
        EXPECT_EQ(alert.delegate, nullptr);
        // Marked as seen at once, and left for the store to save on its own.
        EXPECT_TRUE(b.panel.platform.settings.boolForKey(std::to_string(c.tag)));
        EXPECT_EQ(b.panel.platform.settings.synchronizeCount(), 0);
        // No refresh, no repeat, no lift registration.
        EXPECT_EQ(b.panel.platform.pendingCalls(), 0u);
        EXPECT_EQ(b.panel.button(c.tag).liftRegistrationCalls, 0);
        EXPECT_EQ(b.panel.controller.pressedButton, nullptr);
        // Two seconds are past both the half-second refresh and the one-second repeat of a later
        // press, so either would show up here had the first press scheduled it.
        b.advance(2.0);
        EXPECT_EQ(b.refreshes(), 0);
        EXPECT_EQ(b.posts().size(), 1u);
    }
}

TEST(ControlButtons, MovesAndSizesNeverShowTheirHelp) {
    for (const HelpCase& c : helpCases) {
        if (c.onFirstUse) {
            continue;
        }
        SCOPED_TRACE(c.tag);
        Buttons b;
        b.press(c.tag);
        b.advance(0.3);
        b.panel.button(c.tag).release();
        b.advance(1.0);
        EXPECT_TRUE(b.panel.platform.alerts.empty());
        EXPECT_FALSE(b.panel.platform.settings.has(std::to_string(c.tag)));
    }
}

TEST(ControlButtons, LaterPressOfModeSaveOrRestoreRefreshesHalfASecondLater) {
    struct Case {
        int tag;
        bool label;
        bool seenBefore;  // the key survives from an earlier run
    };
    const Case cases[] = {
        {TagOff, false, false},  {TagOn, false, false},    {TagMirror, false, false},
        {TagFlip, false, false}, {TagSave, true, false},   {TagRestore, true, false},
        {TagOn, false, true},    {TagRestore, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Buttons b;
        b.panel.link.status.portraitFrame = {0, 0, 320, 480};  // the service never answers
        if (c.seenBefore) {
            b.seeHelp(c.tag);
        } else {
            b.press(c.tag);
            b.advance(1.0);
        }
        // Either 0 with the mark already stored, or 1.0 after the first press and its wait.
        const double t = b.panel.platform.now();
        b.press(c.tag);

        EXPECT_EQ(b.posts().back(), std::make_pair(t, name(c.tag)));
        EXPECT_EQ(b.panel.platform.alerts.size(), c.seenBefore ? 0u : 1u);
        EXPECT_EQ(b.panel.button(c.tag).liftRegistrationCalls, 0);
        // The refresh is due 0.5 s after the press: none at 0.49, one at 0.51. Stopping just short
        // of the limit and just past it avoids relying on exact sums of doubles.
        b.advance(0.49);
        EXPECT_EQ(b.refreshes(), 0);
        b.advance(0.02);
        EXPECT_EQ(b.refreshes(), 1);
        EXPECT_EQ(b.labelRefreshes(), c.label ? 1 : 0);
        if (c.label) {
            EXPECT_EQ(b.panel.modeLabel.value, "Frame: {{0, 0}, {320, 480}}");
        }
        b.advance(5.0);
        EXPECT_EQ(b.refreshes(), 1);
        EXPECT_EQ(b.panel.controller.pressedButton, nullptr);
    }
}

TEST(ControlButtons, ResetShowsItsHelpBeforeItEverRepeats) {
    Buttons b;
    FakeButton& reset = b.panel.button(0);
    b.press(reset);
    b.advance(1.5);
    reset.release();  // reaches no one: the first press registered nothing
    b.advance(1.0);
    expectPostTimes(b, at({0}, 0));
    EXPECT_EQ(b.refreshes(), 0);
    EXPECT_EQ(b.panel.platform.pendingCalls(), 0u);

    b.press(reset);  // at 2.5
    EXPECT_EQ(b.panel.controller.pressedButton, &reset);
    // Pressed at 2.5, the button repeats at 3.5 and 3.6 and is lifted at 3.65, before a repeat at
    // 3.7. The refresh follows a quarter of a second after the lift, at 3.9, within the next 0.3
    // s.
    b.advance(1.15);
    reset.release();
    b.advance(0.3);
    expectPostTimes(b, at({0, 2.5, 3.5, 3.6}, 0));
    EXPECT_EQ(b.labelRefreshes(), 1);
    EXPECT_EQ(b.panel.platform.alerts.size(), 1u);
}

TEST(ControlButtons, HoldRepeatsFromOneSecondThenEveryTenthAndRefreshesAfterTheLift) {
    for (int tag = TagReset; tag <= TagShorter; ++tag) {
        SCOPED_TRACE(tag);
        Buttons b;
        // Tag 0 would otherwise stop at its help text and start no hold. The other tags have their
        // own keys and are not affected.
        b.seeHelp(0);
        FakeButton& button = b.panel.button(tag);
        b.press(button);
        EXPECT_TRUE(b.panel.platform.alerts.empty());
        EXPECT_EQ(b.panel.controller.pressedButton, &button);
        EXPECT_EQ(button.liftTargets.size(), 1u);

        // Lifting at 1.25 falls between the repeats at 1.2 and 1.3, so the count of four posts
        // doesn't depend on the order of two events at the same moment.
        b.advance(1.25);
        button.release();
        expectPostTimes(b, at({0, 1.0, 1.1, 1.2}, tag));
        EXPECT_EQ(b.panel.controller.pressedButton, nullptr);

        // No refresh at 1.49 and one at 1.51: the delay counts from the lift, not from the press,
        // and is a quarter of a second.
        b.advance(0.24);
        EXPECT_EQ(b.refreshes(), 0);
        b.advance(0.02);
        EXPECT_EQ(b.refreshes(), 1);
        EXPECT_EQ(b.labelRefreshes(), 1);
        b.advance(3.0);
        EXPECT_EQ(b.posts().size(), 4u);
        EXPECT_EQ(b.panel.platform.pendingCalls(), 0u);
    }
}

TEST(ControlButtons, ShortTapPostsOnceAndItsDueRepeatFindsNoButton) {
    Buttons b;
    FakeButton& left = b.panel.button(1);
    b.press(left);
    b.advance(0.3);
    left.release();
    b.advance(0.24);
    EXPECT_EQ(b.labelRefreshes(), 0);
    b.advance(0.02);
    EXPECT_EQ(b.labelRefreshes(), 1);
    EXPECT_EQ(b.refreshes(), 1);
    b.advance(2.0);  // past the repeat that came due at 1.0
    expectPostTimes(b, at({0}, 1));
    // The late repeat finds the remembered button gone and ends its chain without a post, a
    // refresh or a new call.
    EXPECT_EQ(b.refreshes(), 1);
    EXPECT_EQ(b.panel.platform.pendingCalls(), 0u);
}

TEST(ControlButtons, TagsOutsideTheLayoutStillPost) {
    struct Case {
        int tag;
        bool holds;
    };
    // 22 is the first tag past the help table. Tags above the layout act like save and restore,
    // with one labelled refresh after half a second; negative tags repeat while held, like the
    // move buttons. The int limits would expose a tag used as a table index.
    const Case cases[] = {
        {22, false}, {1000, false}, {INT_MAX, false}, {-1, true}, {INT_MIN, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Buttons b;
        FakeButton button(c.tag);
        b.press(button);
        EXPECT_TRUE(b.panel.platform.alerts.empty());
        EXPECT_FALSE(b.panel.platform.settings.has(std::to_string(c.tag)));
        if (c.holds) {
            EXPECT_EQ(b.panel.controller.pressedButton, &button);
            b.advance(1.05);
            button.release();
            b.advance(0.3);
            expectPostTimes(b, at({0, 1.0}, c.tag));
        } else {
            EXPECT_EQ(button.liftRegistrationCalls, 0);
            b.advance(0.51);
            expectPostTimes(b, at({0}, c.tag));
        }
        EXPECT_EQ(b.refreshes(), 1);
        EXPECT_EQ(b.labelRefreshes(), 1);
    }
}

TEST(ControlButtons, NewPressSupersedesThePendingChain) {
    struct Case {
        const char* what;
        int second;        // tag of the second press, at 0.5 s
        bool liftBetween;  // the first button was lifted at 0.3 s
    };
    const Case cases[] = {
        {"tap then hold another", 2, true},
        {"tap then hold the same", 1, true},
        {"hold then press another without a lift", 2, false},
        {"pressed again while held", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buttons b;
        b.press(1);
        b.advance(0.3);
        if (c.liftBetween) {
            b.panel.button(1).release();
        }
        b.advance(0.2);
        b.press(c.second);
        b.advance(1.75);  // to 2.25: the second chain posts at 1.5, 1.6 ... 2.2
        b.panel.button(c.second).release();
        b.advance(2.0);

        auto want = at({0}, 1);
        // The second press posts at 0.5 and counts its own full second to the first repeat at 1.5.
        // The first chain was due at 1.0, and a post there would mean that it survived the new
        // press.
        for (double t : {0.5, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0, 2.1, 2.2}) {
            want.emplace_back(t, name(c.second));
        }
        expectPostTimes(b, want);
        EXPECT_EQ(b.panel.controller.pressedButton, nullptr);
        EXPECT_EQ(b.panel.platform.pendingCalls(), 0u);
    }
}

TEST(ControlButtons, LiftInsideEitherHeldButtonEndsTheHold) {
    Buttons b;
    FakeButton& left = b.panel.button(1);
    FakeButton& up = b.panel.button(5);
    b.press(left);
    b.advance(1.05);
    b.press(up);  // replaces the remembered button
    EXPECT_EQ(b.panel.controller.pressedButton, &up);
    b.advance(0.1);
    // The controller remembers one button, by now up, yet the lift of left clears it too. The
    // repeat of up that is due at 2.05 then finds nothing to post.
    left.release();
    EXPECT_EQ(b.panel.controller.pressedButton, nullptr);
    b.advance(3.0);
    expectPostTimes(b, {{0, name(1)}, {1.0, name(1)}, {1.05, name(5)}});
    EXPECT_EQ(b.labelRefreshes(), 1);
}

TEST(ControlButtons, OneRegistrationHoweverOftenPressed) {
    Buttons b;
    FakeButton& down = b.panel.button(6);
    for (int i = 0; i < 5; ++i) {
        b.press(down);
        b.advance(0.1);
        down.release();
        // Half a second lets the refresh after the lift run before the next press, so the
        // refreshes can be counted one per lift.
        b.advance(0.5);
    }
    EXPECT_EQ(down.liftTargets.size(), 1u);
    EXPECT_EQ(b.labelRefreshes(), 5);  // each lift brought one `lifted`
    EXPECT_EQ(b.posts().size(), 5u);
}

TEST(ControlButtons, RefreshDueDuringAHoldRunsBetweenRepeats) {
    Buttons b;
    b.seeHelp(TagOn);
    b.press(3);
    b.advance(0.95);
    b.press(TagOn);  // refresh due at 1.45
    // Stops at 1.47, after the refresh at 1.45 and before the repeat at 1.5.
    b.advance(0.52);
    EXPECT_EQ(b.refreshes(), 1);
    EXPECT_EQ(b.labelRefreshes(), 0);
    EXPECT_EQ(b.panel.controller.pressedButton, &b.panel.button(3));
    b.advance(0.1);
    b.panel.button(3).release();
    b.advance(1.0);
    // The post at 0.95 comes from the mode button. It doesn't restart the hold: the held button
    // still begins at 1.0, one second after its own press.
    expectPostTimes(b, {{0, name(3)},
                        {0.95, name(TagOn)},
                        {1.0, name(3)},
                        {1.1, name(3)},
                        {1.2, name(3)},
                        {1.3, name(3)},
                        {1.4, name(3)},
                        {1.5, name(3)}});
}

}  // namespace
}  // namespace kavex::test
