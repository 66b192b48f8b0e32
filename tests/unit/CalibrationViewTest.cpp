// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The calibration view: its circle, its forwarding, and showing and hiding it.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "frame/SizeView.h"
#include "tests/support/FakePlatform.h"

namespace kavex::test {
namespace {

// What a drawing context ends up with: each stroked arc with the pen it was stroked with.
class StrokeRecorder : public DrawingContext {
public:
    struct Stroke {
        float cx, cy, radius;
        float turn;  // the arc's span in radians
        Color color;
        float width;
    };
    void setStrokeColor(Color color) override { color_ = color; }
    void setLineWidth(float width) override { width_ = width; }
    void addArc(float cx, float cy, float radius, float start, float end,
                int /*clockwise*/) override {
        // The pen fields are only placeholders here; drawPath fills them in. The absolute value
        // makes the span the same in either direction.
        path_.push_back({cx, cy, radius, std::abs(end - start), {}, 0});
    }
    void drawPath(PathMode mode) override {
        // The pen is taken when the path is drawn, so a colour or width set after addArc still
        // applies. Other modes record nothing, and the path is emptied either way so that no arc
        // is counted twice.
        if (mode == PathMode::Stroke) {
            for (Stroke& stroke : path_) {
                stroke.color = color_;
                stroke.width = width_;
                strokes.push_back(stroke);
            }
        }
        path_.clear();
    }
    std::vector<Stroke> strokes;

private:
    Color color_{};
    float width_ = 1;
    std::vector<Stroke> path_;
};

// A full white circle about (160, 150) of radius 125, 3 points wide, whatever part is redrawn.
TEST(CalibrationView, DrawsTheSameWhiteCircleForAnyRect) {
    SizeView view;
    // The whole screen, a single point away from the circle and an empty rectangle, each with a
    // fresh recorder.
    for (const CGRect dirty : {CGRect{0, 0, 320, 480}, CGRect{10, 10, 1, 1}, CGRect{}}) {
        SCOPED_TRACE(rectText(dirty));
        StrokeRecorder context;
        view.drawRect(context, dirty);
        // This has to stop the test on failure, because front() on an empty vector is undefined.
        ASSERT_EQ(context.strokes.size(), 1u);
        const StrokeRecorder::Stroke& circle = context.strokes.front();
        EXPECT_EQ(circle.cx, 160);
        EXPECT_EQ(circle.cy, 150);
        EXPECT_EQ(circle.radius, 125);
        // The span is stored as a float, and the float nearest to 2π is about 1.7e-7 off the
        // double, so exact equality would fail.
        EXPECT_NEAR(circle.turn, 2 * std::numbers::pi, 1e-6);
        EXPECT_EQ(circle.color, Color::whiteColor());
        EXPECT_EQ(circle.width, 3);
    }
}

TEST(CalibrationView, ForwardsTouchesInItsOwnCoordinates) {
    FakePanel panel;
    KavexTunerViewController& c = panel.controller;
    c.link.status.portraitFrame = {0, 0, 320, 480};
    SizeView view;
    view.owner = &c;
    // The view under test is a separate object; self points to the panel's view, the same one the
    // touches below are given with.
    view.self = &panel.sizeView;

    view.touchesBegan(TouchSet({{160, 150}}, &panel.sizeView), TouchEvent{});
    EXPECT_EQ(c.touchesActive, 1);
    EXPECT_EQ(c.lastPoint, (CGPoint{160, 150}));
    // From (160, 150) to (170, 160) is a step of (10, 10), which moves the frame's origin from (0,
    // 0) to (10, 10) and leaves its size alone.
    view.touchesMoved(TouchSet({{170, 160}}, &panel.sizeView), TouchEvent{});
    EXPECT_EQ(c.link.status.portraitFrame, (CGRect{10, 10, 320, 480}));
    // Lifting at x = 171 adds the last step of 1, so the origin ends at 11: the end of a touch
    // moves the frame as well.
    view.touchesEnded(TouchSet({{171, 160}}, &panel.sizeView), TouchEvent{});
    EXPECT_EQ(c.link.status.portraitFrame, (CGRect{11, 10, 320, 480}));
    EXPECT_EQ(c.touchesActive, 0);
    EXPECT_EQ(panel.modeLabel.sets, 3);
}

TEST(CalibrationView, SizeShowsAndDoneHidesTheSameInstance) {
    FakePanel panel;
    KavexTunerViewController& c = panel.controller;
    // The superview is tested first, which keeps back() from being called on an empty list while
    // the view is hidden.
    auto shownOnTop = [&] {
        return panel.sizeView.superview == &panel.mainView &&
               panel.mainView.subviews.back() == &panel.sizeView;
    };

    c.done();  // hidden already: nothing changes
    EXPECT_FALSE(panel.sizeView.hasSuperview());
    c.size();
    EXPECT_TRUE(shownOnTop());
    c.size();  // shown already: stays shown, once
    EXPECT_TRUE(shownOnTop());
    EXPECT_EQ(panel.mainView.subviews.size(), 1u);

    // Marks left in the controller before hiding; finding 1 and 5 again after the next size()
    // shows that hiding and showing do not reset the touch state.
    c.touchesActive = 1;
    c.pinchx = 5;
    c.done();
    EXPECT_FALSE(panel.sizeView.hasSuperview());
    EXPECT_TRUE(panel.mainView.subviews.empty());
    c.size();
    EXPECT_TRUE(shownOnTop());
    // The controller must still hold the same view object, not a newly made one.
    EXPECT_EQ(c.sizeView, &panel.sizeView);
    EXPECT_EQ(c.touchesActive, 1);
    EXPECT_EQ(c.pinchx, 5);
}

}  // namespace
}  // namespace kavex::test
