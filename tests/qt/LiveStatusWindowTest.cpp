// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The live refresh of the mode buttons' colours follows the panel's window: it runs while the
// window shows, and stops while it is hidden or minimised.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "qt/QtPanel.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/Waits.h"

namespace kavex::qt {
namespace {

using test::nothingMoreComesWithin;

TEST(LiveStatusWindow, RefreshesWhileShownAndStopsWhileHiddenOrMinimised) {
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    test::LoopbackService service(TunerStatus::initial());
    QtPanel panel(service.port());
    panel.controller().defaults = &panel.platform().standardUserDefaults();
    panel.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.queries() >= 2; }, 5000));

    struct Step {
        const char* name;
        void (*leave)(QWidget*);
    };
    const Step steps[] = {
        {"hidden", [](QWidget* w) { w->hide(); }},
        {"minimised", [](QWidget* w) { w->showMinimized(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.leave(panel.window());
        // The refresh already due may still come; after it, none.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.controller().liveStatusPending(); }, 3000));
        const int stopped = service.queries();
        nothingMoreComesWithin(1500);
        EXPECT_EQ(service.queries(), stopped);
        panel.window()->showNormal();
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.queries() >= stopped + 2; }, 5000));
    }
}

}  // namespace
}  // namespace kavex::qt
