// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A handheld's screen orientation reaches the controller as the platform's code.
#include <gtest/gtest.h>

#include "qt/QtPanel.h"
#include "tests/support/Loopback.h"

namespace kavex::qt {
namespace {

TEST(HandheldOrientation, ScreenOrientationsGiveThePlatformsCodes) {
    struct Case {
        Qt::ScreenOrientation screen;
        int code;
        int offset;
    };
    const Case cases[] = {
        {Qt::PortraitOrientation, 1, 0},
        {Qt::InvertedPortraitOrientation, 2, 0},
        {Qt::LandscapeOrientation, 3, 4},
        {Qt::InvertedLandscapeOrientation, 4, 4},
        // A screen that knows no orientation of its own.
        {Qt::PrimaryOrientation, 0, 4},
    };
    test::ClosedPort nobody;
    QtPanel panel(nobody.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(orientationCode(c.screen), c.code);
        panel.controller().shouldAutorotateToInterfaceOrientation(orientationCode(c.screen));
        EXPECT_EQ(panel.controller().offset, c.offset);
    }
}

}  // namespace
}  // namespace kavex::qt
