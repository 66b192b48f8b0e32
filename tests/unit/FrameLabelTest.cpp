// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "platform/OwnTexts.h"

namespace kavex {
namespace {

TEST(FrameLabel, IsTheWordsAndTheRectanglesTextForm) {
    EXPECT_EQ(frameLabel({0, 0, 320, 480}), "Frame: {{0, 0}, {320, 480}}");
    EXPECT_EQ(frameLabel({-4, 2.5f, 480, 320}), "Frame: {{-4, 2.5}, {480, 320}}");
    EXPECT_STREQ(FrameLabelFormat, "Frame: %@");
}

// The translation keeps the rectangle of a frame label and takes every other text whole.
TEST(FrameLabel, RectangleIsFoundInFrameLabelsOnly) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> rectangle;
    };
    const Case cases[] = {
        {"Frame: {{0, 0}, {320, 480}}", "{{0, 0}, {320, 480}}"},
        {"Frame: {{nan, -0}, {inf, 1}}", "{{nan, -0}, {inf, 1}}"},
        {"Frame: ", ""},
        {"Frame:", std::nullopt},
        {"frame: {{0, 0}, {320, 480}}", std::nullopt},
        {"Portrait mode parameters", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameLabelRectangle(c.text), c.rectangle) << c.text;
    }
    EXPECT_EQ(frameLabelRectangle(frameLabel({1, 2, 3, 4})), "{{1, 2}, {3, 4}}");
}

}  // namespace
}  // namespace kavex
