// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The calibration view: its circle, its forwarding, and showing and hiding it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/SizeView.h"
#include "tests/support/FakePlatform.h"

namespace kavex::test {
namespace {

class RecordingContext : public DrawingContext {
public:
    void setStrokeColor(Color color) override {
        calls.push_back("stroke " + std::to_string(color.red) + " " + std::to_string(color.green) +
                        " " + std::to_string(color.blue) + " " + std::to_string(color.alpha));
    }
    void setLineWidth(float width) override { calls.push_back("width " + floatText(width)); }
    void addArc(float cx, float cy, float radius, float start, float end, int clockwise) override {
        calls.push_back("arc " + floatText(cx) + " " + floatText(cy) + " " + floatText(radius) +
                        " " + floatText(start) + " " + floatText(end) + " " +
                        std::to_string(clockwise));
    }
    void drawPath(PathMode mode) override {
        calls.push_back("draw " + std::to_string(static_cast<int>(mode)));
    }
    std::vector<std::string> calls;
};

TEST(CalibrationView, DrawsTheSameWhiteCircleForAnyRect) {
    const std::vector<std::string> circle = {"stroke 255 255 255 255", "width 3",
                                             "arc 160 150 125 0 6.2831855 1", "draw 2"};
    SizeView view;
    for (const CGRect dirty : {CGRect{0, 0, 320, 480}, CGRect{10, 10, 1, 1}, CGRect{}}) {
        RecordingContext context;
        view.drawRect(context, dirty);
        EXPECT_EQ(context.calls, circle);
    }
}

TEST(CalibrationView, ForwardsTouchesInItsOwnCoordinates) {
    FakePanel panel;
    KavexTunerViewController& c = panel.controller;
    c.link.status.portraitFrame = {0, 0, 320, 480};
    SizeView view;
    view.owner = &c;
    view.self = &panel.sizeView;

    view.touchesBegan(TouchSet({{160, 150}}, &panel.sizeView), TouchEvent{});
    EXPECT_EQ(c.touchesActive, 1);
    EXPECT_EQ(c.lastPoint, (CGPoint{160, 150}));
    view.touchesMoved(TouchSet({{170, 160}}, &panel.sizeView), TouchEvent{});
    EXPECT_EQ(c.link.status.portraitFrame, (CGRect{10, 10, 320, 480}));
    view.touchesEnded(TouchSet({{171, 160}}, &panel.sizeView), TouchEvent{});
    EXPECT_EQ(c.link.status.portraitFrame, (CGRect{11, 10, 320, 480}));
    EXPECT_EQ(c.touchesActive, 0);
    EXPECT_EQ(panel.modeLabel.sets, 3);
}

TEST(CalibrationView, SizeShowsAndDoneHidesTheSameInstance) {
    FakePanel panel;
    KavexTunerViewController& c = panel.controller;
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

    c.touchesActive = 1;
    c.pinchx = 5;
    c.done();
    EXPECT_FALSE(panel.sizeView.hasSuperview());
    EXPECT_TRUE(panel.mainView.subviews.empty());
    c.size();
    EXPECT_TRUE(shownOnTop());
    EXPECT_EQ(c.sizeView, &panel.sizeView);
    EXPECT_EQ(c.touchesActive, 1);
    EXPECT_EQ(c.pinchx, 5);
}

}  // namespace
}  // namespace kavex::test
