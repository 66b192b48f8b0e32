// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/ServiceState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/Geometry.h"

namespace kavex2 {
namespace {

using kavex::rectText;

// Checks how tags and frame commands change the status record, directly on ServiceState with no
// process or socket. The table pairs a sequence of commands with the edits it should make to the
// default record, and each row runs on a fresh state. The tests after it cover the return value of
// apply(), the current orientation, and saving with tag 20 and restoring with tag 21 through a
// LayoutStore. This function only words the failure messages, since records are compared byte by
// byte.
std::string describe(const TunerStatus& s) {
    return "on=" + std::to_string(s.on) + " split=" + std::to_string(s.split) +
           " trace=" + std::to_string(s.trace) + " video=" + std::to_string(s.video) +
           " mirror=" + std::to_string(s.mirror) + " auto=" + std::to_string(s.autoSwitch) +
           " flip=" + std::to_string(s.flip) + " policy=" + std::to_string(s.orientationPolicy) +
           " portrait=" + rectText(s.portraitFrame) + " landscape=" + rectText(s.landscapeFrame);
}

// Every byte of the record, the ones nobody interprets included.
void expectRecord(const TunerStatus& actual, const TunerStatus& expected) {
    // The comparison covers more than describe() prints, so a failure may show two texts that look
    // the same.
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0)
        << "actual   " << describe(actual) << "\nexpected " << describe(expected);
}

// The baseline for the table: a case states only what differs from it. The landscape frame is the
// portrait one with its sides swapped.
TunerStatus defaults() {
    TunerStatus status{};
    status.on = 1;
    status.portraitFrame = {0, 0, 320, 480};
    status.landscapeFrame = {0, 0, 480, 320};
    return status;
}

// These two differ from each other and from both defaults in every field, so a frame that was
// swapped or left alone shows up.
constexpr CGRect somePortrait{10, 20, 300, 200};
constexpr CGRect someLandscape{30, 40, 400, 250};

// One table row. act drives a fresh state and expect edits a copy of defaults(), so an empty
// expect means that the record must end up at its defaults. The name becomes part of the test
// name, so it must be unique and hold only letters, digits or underscores.
struct Case {
    const char* name;
    std::function<void(ServiceState&)> act;
    std::function<void(TunerStatus&)> expect;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Drops the result of apply(); KnowsExactlyTheTwentyTwoTags checks that.
void tags(ServiceState& state, std::initializer_list<int> list) {
    for (int tag : list) {
        state.apply(tag);
    }
}

const Case cases[] = {
    {"DefaultsBeforeAnyCommand", [](ServiceState&) {}, [](TunerStatus&) {}},
    {"ResetPortrait",
     [](ServiceState& s) {
         // Moved away from the default first, so that the reset has something to undo.
         s.setFrame(false, somePortrait);
         s.apply(0);
     },
     [](TunerStatus&) {}},
    {"ResetTouchesOnlyTheLastFrameCommandsOrientation",
     [](ServiceState& s) {
         s.setFrame(false, somePortrait);
         // The landscape command comes last, so tag 0 resets that frame and the portrait one stays
         // as set.
         s.setFrame(true, someLandscape);
         s.apply(0);
     },
     [](TunerStatus& e) { e.portraitFrame = somePortrait; }},
    {"Left", [](ServiceState& s) { s.apply(1); },
     [](TunerStatus& e) {
         // A move is 4 units. It acts on the portrait frame because a new state starts in
         // portrait.
         e.portraitFrame = {-4, 0, 320, 480};
     }},
    {"Right", [](ServiceState& s) { s.apply(2); },
     [](TunerStatus& e) {
         e.portraitFrame = {4, 0, 320, 480};
     }},
    {"Up", [](ServiceState& s) { s.apply(5); },
     [](TunerStatus& e) {
         // y grows downwards, so up subtracts.
         e.portraitFrame = {0, -4, 320, 480};
     }},
    {"Down", [](ServiceState& s) { s.apply(6); },
     [](TunerStatus& e) {
         e.portraitFrame = {0, 4, 320, 480};
     }},
    {"NarrowerAboutTheCentre", [](ServiceState& s) { s.apply(3); },
     [](TunerStatus& e) {
         // The width loses 4 and x gains half of that, which keeps the centre at 2 + 316 / 2 =
         // 160.
         e.portraitFrame = {2, 0, 316, 480};
     }},
    {"WiderAboutTheCentre", [](ServiceState& s) { s.apply(4); },
     [](TunerStatus& e) {
         e.portraitFrame = {-2, 0, 324, 480};
     }},
    {"TallerAboutTheCentre", [](ServiceState& s) { s.apply(7); },
     [](TunerStatus& e) {
         // The same about the vertical centre: -2 + 484 / 2 = 240.
         e.portraitFrame = {0, -2, 320, 484};
     }},
    {"ShorterAboutTheCentre", [](ServiceState& s) { s.apply(8); },
     [](TunerStatus& e) {
         e.portraitFrame = {0, 2, 320, 476};
     }},
    {"NarrowerStopsAtZeroWidth",
     [](ServiceState& s) {
         // Only 2 units are left to take, so the first step gives width 0 and moves x by 1, half
         // of what was really taken. The second step changes nothing.
         s.setFrame(false, {0, 0, 2, 10});
         tags(s, {3, 3});
     },
     [](TunerStatus& e) {
         e.portraitFrame = {1, 0, 0, 10};
     }},
    {"MovesFollowALandscapeFrameCommand",
     [](ServiceState& s) {
         s.setFrame(true, someLandscape);
         // From {30, 40, 400, 250}: right gives x 34, down gives y 44, and wider gives width 404
         // with x back to 32.
         tags(s, {2, 6, 4});
     },
     [](TunerStatus& e) {
         e.landscapeFrame = {32, 44, 404, 250};
     }},
    {"ResetInLandscapeGivesTheLandscapeDefault",
     [](ServiceState& s) {
         s.setFrame(true, someLandscape);
         s.apply(0);
     },
     [](TunerStatus&) {}},
    {"APortraitFrameCommandTurnsBackToPortrait",
     [](ServiceState& s) {
         s.setFrame(true, someLandscape);
         s.setFrame(false, somePortrait);
         // Acts on the portrait frame again, 10 - 4 = 6, while the landscape frame keeps what it
         // was given.
         s.apply(1);
     },
     [](TunerStatus& e) {
         e.landscapeFrame = someLandscape;
         e.portraitFrame = {6, 20, 300, 200};
     }},
    {"Off", [](ServiceState& s) { s.apply(9); }, [](TunerStatus& e) { e.on = 0; }},
    {"OnAfterOff",
     [](ServiceState& s) {
         // Tags 9 and 10 set the value instead of flipping it; OnWhenOn shows that a 10 while on
         // changes nothing.
         tags(s, {9, 10});
     },
     [](TunerStatus&) {}},
    {"OnWhenOn", [](ServiceState& s) { s.apply(10); }, [](TunerStatus&) {}},
    {"EveryToggleOnce",
     [](ServiceState& s) {
         // 14 to 16 are left out because they choose the orientation policy and do not toggle.
         tags(s, {11, 12, 13, 17, 18, 19});
     },
     [](TunerStatus& e) { e.mirror = e.video = e.trace = e.split = e.autoSwitch = e.flip = 1; }},
    {"EveryToggleTwice",
     [](ServiceState& s) {
         tags(s, {11, 12, 13, 17, 18, 19, 11, 12, 13, 17, 18, 19});
     },
     [](TunerStatus&) {}},
    {"PolicyPhone", [](ServiceState& s) { s.apply(15); },
     [](TunerStatus& e) { e.orientationPolicy = kavex::PolicyPhone; }},
    {"PolicyLocked", [](ServiceState& s) { s.apply(16); },
     [](TunerStatus& e) { e.orientationPolicy = kavex::PolicyLocked; }},
    {"PolicyAppAfterLocked",
     [](ServiceState& s) {
         // 16 comes first so that 14 has a change to undo.
         tags(s, {16, 14});
     },
     [](TunerStatus&) {}},
    {"RestoreBringsBackBothSavedFrames",
     [](ServiceState& s) {
         s.setFrame(false, somePortrait);
         s.setFrame(true, someLandscape);
         s.apply(20);
         s.setFrame(false, {1, 1, 1, 1});
         // The saved portrait frame has been overwritten and is then reset as well, so only the
         // saved copy can bring it back. No store is given here, so the state itself must remember
         // the layout.
         tags(s, {0, 21});
     },
     [](TunerStatus& e) {
         e.portraitFrame = somePortrait;
         e.landscapeFrame = someLandscape;
     }},
    {"RestoreWithNothingSavedChangesNothing",
     [](ServiceState& s) {
         s.setFrame(false, somePortrait);
         s.apply(21);
     },
     [](TunerStatus& e) { e.portraitFrame = somePortrait; }},
    {"UnknownTagsChangeNothing",
     [](ServiceState& s) {
         // -1 and 22 lie just outside the known range of 0 to 21.
         tags(s, {-1, 22, 99, 1000});
     },
     [](TunerStatus&) {}},
};

class ServiceStateCommands : public testing::TestWithParam<Case> {};

TEST_P(ServiceStateCommands, ResultingRecord) {
    ServiceState state;
    GetParam().act(state);
    TunerStatus expected = defaults();
    GetParam().expect(expected);
    expectRecord(state.status(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceStateCommands, testing::ValuesIn(cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ServiceState, KnowsExactlyTheTwentyTwoTags) {
    ServiceState state;
    // Runs past both ends of the range: -2, -1, 22 and 23 must be refused with false.
    for (int tag = -2; tag < 24; ++tag) {
        EXPECT_EQ(state.apply(tag), tag >= 0 && tag < kavex::CommandCount) << tag;
    }
}

TEST(ServiceState, OrientationIsThatOfTheLastFrameCommand) {
    ServiceState state;
    EXPECT_FALSE(state.landscape());
    state.setFrame(true, someLandscape);
    EXPECT_TRUE(state.landscape());
    EXPECT_EQ(state.currentFrame(), someLandscape);
    state.setFrame(false, somePortrait);
    EXPECT_FALSE(state.landscape());
}

// A store in memory. An empty stored means that nothing was saved, and clearing writable makes
// save() fail without touching what is stored.
class FakeStore : public LayoutStore {
public:
    SavedLayout load() override {
        return stored ? SavedLayout{stored->portraitFrame, stored->landscapeFrame} : SavedLayout{};
    }
    bool save(const Layout& layout) override {
        // Counted before the outcome is known, so failed attempts count too.
        ++saves;
        if (writable) {
            stored = layout;
        }
        return writable;
    }
    std::optional<Layout> stored;
    bool writable = true;
    int saves = 0;
};

TEST(ServiceState, SaveWritesBothFramesToTheStore) {
    FakeStore store;
    ServiceState state(&store);
    state.setFrame(true, someLandscape);
    state.apply(20);
    ASSERT_TRUE(store.stored);
    // A save takes both frames, so the portrait default is written though only the landscape frame
    // was set.
    EXPECT_EQ(*store.stored, (Layout{{0, 0, 320, 480}, someLandscape}));
}

TEST(ServiceState, RestoreReadsWhatAnEarlierRunSaved) {
    FakeStore store;
    store.stored = Layout{somePortrait, someLandscape};
    ServiceState state(&store);
    // Building the state does not apply the stored layout; that waits for tag 21.
    expectRecord(state.status(), defaults());
    state.apply(21);
    EXPECT_EQ(state.status().portraitFrame, somePortrait);
    EXPECT_EQ(state.status().landscapeFrame, someLandscape);
}

TEST(ServiceState, AStoreThatCannotWriteStillRestoresWithinTheRun) {
    FakeStore store;
    store.writable = false;
    ServiceState state(&store);
    state.setFrame(false, somePortrait);
    state.apply(20);
    state.apply(0);
    state.apply(21);
    // One attempt and no retry. The store holds nothing, so the frame checked next came from the
    // copy kept by the state.
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(state.status().portraitFrame, somePortrait);
}

TEST(ServiceState, RestoreBringsBackTheFramesTheStoreCouldRead) {
    struct HalfStore : FakeStore {
        // Only the landscape frame can be read. The portrait frame must then keep its current
        // value, not fall back to the default, which is why it is set before the restore.
        SavedLayout load() override { return {std::nullopt, someLandscape}; }
    } store;
    ServiceState state(&store);
    state.setFrame(false, somePortrait);
    state.apply(21);
    EXPECT_EQ(state.status().portraitFrame, somePortrait);
    EXPECT_EQ(state.status().landscapeFrame, someLandscape);
}

}  // namespace
}  // namespace kavex2
