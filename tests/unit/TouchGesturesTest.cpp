// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The drag and stretch gestures, step by step, on the fake platform. Each commit is recorded
// as the stored frame at the moment the label shows it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/FakePlatform.h"
#include "tests/support/PrintGeometry.h"

namespace kavex::test {
namespace {

// Records every commit: the label is set last, so the record already holds the new frame.
class CommitRecorder : public Label {
public:
    // Keeps a reference, so the controller must outlive the recorder; in the tests below the panel
    // that owns it is declared first.
    explicit CommitRecorder(const KavexTunerViewController& c) : controller(c) {}
    void setText(const std::string& text) override {
        const TunerStatus& status = controller.link.status;
        // A nonzero offset selects the landscape frame. The frame is stored by value, so a later
        // commit cannot alter an entry already recorded.
        commits.push_back(controller.offset != 0 ? status.landscapeFrame : status.portraitFrame);
        value = text;
    }
    std::string text() const override { return value; }
    // Does nothing, so showing or hiding the label never counts as a commit.
    void setHidden(bool) override {}

    const KavexTunerViewController& controller;
    std::vector<CGRect> commits;
    std::string value;
};

enum class Phase { Began, Moved, Ended, Cancelled };

// One touch callback and what must hold right after it. The commits are compared on every step,
// while an empty optional skips its check.
struct Step {
    Phase phase;
    // Order matters, because the separation is the second point minus the first: (100, 200) then
    // (200, 240) gives (100, 40), and swapping them would flip both signs.
    std::vector<CGPoint> touches;  // in the set's order
    // An empty list is a real expectation: the step must commit nothing.
    std::vector<CGRect> commits;   // made by this step, in order
    std::optional<CGPoint> pinch;  // (pinchx, pinchy) after the step
    std::optional<int> active;     // touchesActive after the step
    std::optional<CGPoint> last;   // lastPoint after the step
};

// The fields after the steps are the controller's state before the first step, so a row can start
// in the middle of a gesture with a Moved step. Rows fill the fields by position, so reordering
// them here changes what the rows mean.
struct GestureCase {
    std::string name;
    std::vector<Step> steps;
    CGRect frame{0, 0, 320, 480};  // stored frame of the orientation in use
    CGPoint pinch{};
    int active = 0;
    CGPoint last{};
    int offset = 0;
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr CGRect unchanged{0, 0, 320, 480};
// The unchanged frame after the fingers go from 100 to 150 apart: the ratio is 1.5, the width 320
// * 1.5 = 480, and x moves back by half the growth, 0 - 160 / 2 = -80.
constexpr CGRect stretched{-80, 0, 480, 480};
// Put in the orientation that is not in use, with values no row expects, so a write to the wrong
// frame shows up.
constexpr CGRect otherFrame{7, 8, 9, 10};

// The axis is chosen from the separation stored before the move, truncated to whole numbers, and a
// tie goes to height. In the tie row 40.5 becomes 40 and equals the size of -40, so the height
// scales by -80 / -40 = 2 to 960 and y becomes -240, although the new separation is wider than it
// is high. In the origin row the travel is 1.5 - 0.5 = 1, and 16777216 + 1 rounds back to 16777216
// in float.
const std::vector<GestureCase> cases = {
    {"OneFingerDrag",
     {{Phase::Began, {{100, 100}}, {unchanged}, {}, 1, CGPoint{100, 100}},
      {Phase::Moved, {{110, 95}}, {{10, -5, 320, 480}}, {}, 1, CGPoint{110, 95}},
      {Phase::Ended, {{110, 95}}, {{10, -5, 320, 480}}, CGPoint{0, 0}, 0, CGPoint{110, 95}}}},
    {"TwoFingerStretchToWider",
     {{Phase::Began, {{100, 200}, {200, 240}}, {}, CGPoint{100, 40}, 2},
      {Phase::Moved, {{75, 200}, {225, 240}}, {stretched}, CGPoint{150, 40}, 2},
      {Phase::Ended, {{75, 200}, {225, 240}}, {stretched}, CGPoint{0, 0}, 0}}},
    {"HeightWinsOnLargerVerticalSeparation",
     {{Phase::Moved, {{0, 0}, {20, 50}}, {{0, 120, 320, 240}}, CGPoint{20, 50}}},
     unchanged,
     {20, 100},
     2},
    {"TruncatedTieGoesToHeight",
     {{Phase::Moved, {{0, 0}, {90, -80}}, {{0, -240, 320, 960}}}},
     unchanged,
     {40.5f, -40},
     2},
    {"SeparationBelowOneCommitsUnchanged",
     {{Phase::Moved, {{0, 0}, {10, 10}}, {unchanged}, CGPoint{10, 10}}},
     unchanged,
     {0.6f, 0},
     2},
    {"ReversedOrderGivesNegativeWidth",
     {{Phase::Moved, {{150, 40}, {0, 0}}, {{400, 0, -480, 480}}, CGPoint{-150, -40}}},
     unchanged,
     {100, 40},
     2},
    {"ThreeFingersOnlyFirstTwoCount",
     {{Phase::Began, {{100, 200}, {200, 240}, {0, 0}}, {}, CGPoint{100, 40}, 3},
      {Phase::Moved, {{75, 200}, {225, 240}, {300, 0}}, {stretched}, CGPoint{150, 40}, 3}}},
    {"OneOfTwoRestingFingersMoves",
     {{Phase::Began, {{100, 100}}, {unchanged}},
      {Phase::Began, {{200, 200}}, {}, CGPoint{0, 0}, 2, CGPoint{200, 200}},
      {Phase::Moved, {{210, 200}}, {}, CGPoint{0, 0}, 2, CGPoint{200, 200}}}},
    {"LiftingOneFingerKeepsStretchUntilAllLift",
     {{Phase::Began, {{100, 200}, {200, 240}}, {}},
      {Phase::Moved, {{75, 200}, {225, 240}}, {stretched}},
      {Phase::Ended, {{75, 200}}, {}, CGPoint{150, 40}, 1},
      {Phase::Moved, {{80, 210}}, {}, CGPoint{150, 40}, 1},
      {Phase::Ended, {{80, 210}}, {}, CGPoint{0, 0}, 0},
      {Phase::Began, {{50, 50}}, {stretched}, {}, 1},
      {Phase::Moved, {{60, 70}}, {{-70, 20, 480, 480}}}}},
    {"SecondFingerDuringDragMovesReference",
     {{Phase::Began, {{100, 100}}, {unchanged}},
      {Phase::Moved, {{110, 100}}, {{10, 0, 320, 480}}},
      {Phase::Began, {{200, 200}}, {}, {}, 2, CGPoint{200, 200}},
      {Phase::Ended, {{200, 200}}, {}, CGPoint{0, 0}, 1},
      {Phase::Moved, {{110, 110}}, {{-80, -90, 320, 480}}, {}, 1, CGPoint{110, 110}}}},
    {"LandscapeUsesLandscapeFrame",
     {{Phase::Began, {{10, 10}}, {{5, 5, 100, 100}}},
      {Phase::Moved, {{20, 30}}, {{15, 25, 100, 100}}}},
     {5, 5, 100, 100},
     {},
     0,
     {},
     4},
    {"CancelEndsStretchWithoutStep",
     {{Phase::Began, {{100, 200}, {200, 240}}, {}},
      {Phase::Cancelled, {{75, 200}, {225, 240}}, {}, CGPoint{0, 0}, 0},
      {Phase::Began, {{50, 50}}, {unchanged}, {}, 1}}},

    // Rounding: the quotient is a float before the product; the re-centre is taken in double.
    {"QuotientRoundedBeforeProduct",
     {{Phase::Moved, {{0, 0}, {1, 0}}, {{0x1.aaaaaap+1f, 0, 0x1.aaaaacp+1f, 480}}}},
     {0, 0, 10, 480},
     {3, 0},
     2},
    {"RecentreInDouble",
     {{Phase::Moved, {{0, 0}, {200, 0}}, {{0, 0, 0x1p-148f, 480}}}},
     {0x1p-149f, 0, 0x1p-149f, 480},
     {100, 0},
     2},
    {"DragAddsTravelToOrigin",
     {{Phase::Moved, {{1.5f, 0}}, {{16777216, 0, 320, 480}}}},
     {16777216, 0, 320, 480},
     {},
     1,
     {0.5f, 0}},

    // Separations far beyond a 32-bit integer or not a number choose an axis without fault.
    {"HugeSeparationSaturates",
     {{Phase::Moved, {{0, 0}, {-6e9f, 0}}, {{-160, 0, 640, 480}}}},
     unchanged,
     {-3e9f, 2e9f},
     2},
    {"NotANumberSeparationScalesNothing",
     {{Phase::Moved, {{0, 0}, {10, 10}}, {unchanged}}},
     unchanged,
     {nan, 0},
     2},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GestureCase. Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const GestureCase& c, std::ostream* os) {
    *os << c.name;
}

class TouchGestures : public ::testing::TestWithParam<GestureCase> {};

// Each row gets its own panel, so no gesture state carries over between rows; within a row the
// state runs on from step to step.
TEST_P(TouchGestures, CommitsEachStep) {
    const GestureCase& c = GetParam();
    FakePanel panel;
    KavexTunerViewController& controller = panel.controller;
    CommitRecorder recorder(controller);
    controller.modeLabel = &recorder;
    controller.offset = c.offset;
    // A reference into the controller, so the check after the loop sees what the steps wrote.
    TunerStatus& status = controller.link.status;
    (c.offset != 0 ? status.landscapeFrame : status.portraitFrame) = c.frame;
    (c.offset != 0 ? status.portraitFrame : status.landscapeFrame) = otherFrame;
    controller.pinchx = c.pinch.x;
    controller.pinchy = c.pinch.y;
    controller.touchesActive = c.active;
    controller.lastPoint = c.last;

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        const TouchSet touches(step.touches, &panel.sizeView);
        const TouchEvent event;
        // Cleared before each callback, so a step is compared with its own commits only.
        recorder.commits.clear();
        switch (step.phase) {
            case Phase::Began:
                controller.touchesBegan(touches, event, &panel.sizeView);
                break;
            case Phase::Moved:
                controller.touchesMoved(touches, event, &panel.sizeView);
                break;
            case Phase::Ended:
                controller.touchesEnded(touches, event, &panel.sizeView);
                break;
            case Phase::Cancelled:
                controller.touchesCancelled(touches, event, &panel.sizeView);
                break;
        }
        // EXPECT does not stop the test, so later steps still run after a mismatch; the trace
        // tells which step failed.
        EXPECT_EQ(recorder.commits, step.commits);
        if (step.pinch) {
            // The outer parentheses keep the preprocessor from splitting the macro argument at the
            // comma inside the braces.
            EXPECT_EQ((CGPoint{controller.pinchx, controller.pinchy}), *step.pinch);
        }
        if (step.active) {
            EXPECT_EQ(controller.touchesActive, *step.active);
        }
        if (step.last) {
            EXPECT_EQ(controller.lastPoint, *step.last);
        }
    }
    EXPECT_EQ(c.offset != 0 ? status.portraitFrame : status.landscapeFrame, otherFrame);
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, TouchGestures, ::testing::ValuesIn(cases),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace kavex::test

namespace kavex::test {
namespace {

// The stretch and move steps that need no fingers commit what the two-finger step would.
TEST(FrameWithoutFingers, StretchKeepsTheCentreAndMoveShiftsTheOrigin) {
    struct Case {
        const char* what;
        int offset;
        bool height;
        float ratio;
        CGRect from, committed;
    };
    // The landscape row doubles the width from 30 to 60, so x goes from 10 to 10 - 30 / 2 = -5,
    // while y and height stay as they were.
    const Case stretches[] = {
        {"width 1.5 as two fingers", 0, false, 1.5f, {0, 0, 320, 480}, {-80, 0, 480, 480}},
        {"height 0.5 as two fingers", 0, true, 0.5f, {0, 0, 320, 480}, {0, 120, 320, 240}},
        {"landscape width", 4, false, 2.0f, {10, 20, 30, 40}, {-5, 20, 60, 40}},
        // 3 * 1.1 is 3.3000002 in float; the origin moves back by half the change.
        {"fraction", 0, false, 1.1f, {0.1f, 0, 3, 5}, {-0.0500000939f, 0, 3.30000019f, 5}},
    };
    for (const Case& c : stretches) {
        SCOPED_TRACE(c.what);
        FakePanel panel;
        KavexTunerViewController& controller = panel.controller;
        CommitRecorder recorder(controller);
        controller.modeLabel = &recorder;
        controller.offset = c.offset;
        TunerStatus& status = controller.link.status;
        (c.offset != 0 ? status.landscapeFrame : status.portraitFrame) = c.from;
        controller.stretchFrame(c.ratio, c.height);
        // Comparing the whole list also proves that one call makes exactly one commit.
        EXPECT_EQ(recorder.commits, std::vector<CGRect>{c.committed});
        EXPECT_EQ(recorder.value, "Frame: " + rectText(c.committed));
    }

    FakePanel panel;
    CommitRecorder recorder(panel.controller);
    panel.controller.modeLabel = &recorder;
    panel.controller.link.status.portraitFrame = {0, 0, 320, 480};
    // Both moves run on the same panel, so the second starts from the first one's result: x goes
    // from 0 to -10 and then to -9.5, and y stays at 1.
    panel.controller.moveFrame(-10, 1);
    panel.controller.moveFrame(0.5f, 0);
    EXPECT_EQ(recorder.commits, (std::vector<CGRect>{{-10, 1, 320, 480}, {-9.5f, 1, 320, 480}}));
}

}  // namespace
}  // namespace kavex::test
