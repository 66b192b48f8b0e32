// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel goes away whatever shows at the time: a view, a held key or finger, an alert.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "qt/QtPanel.h"
#include "qt/QtWebView.h"
#include "qt/SizeViewWidget.h"
#include "service/Command.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackService.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {
namespace {

// Milliseconds allowed for a view or an alert to come up. The waits return as soon as their
// condition holds, so a passing run spends far less.
constexpr int Bound = 5000;

// The table below fills this by position and fields left out stay false: {"a held arrow key",
// false, false, true} sets only keyHeld. Reordering the fields would change the scenes without a
// compile error.
struct Scene {
    const char* what;
    bool calibration = false;
    bool page = false;
    bool keyHeld = false;
    bool fingerHeld = false;
    bool alert = false;
};

// The settings, the plugin directory and the loopback peer are set up once. Each scene then builds
// its own panel, brings it into the state the flags ask for and destroys it there. Nothing is
// asserted after the teardown: a scene passes when the destructor and the events left in the queue
// run without a crash.
TEST(PanelTeardown, ThePanelGoesAwayWhateverShows) {
    QTemporaryDir configHome;
    QTemporaryDir noPlugins;
    test::ClosedPort noSite;
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
    // The plain view stands in for the web engine.
    qputenv("KAVEX_PLUGIN_DIR", noPlugins.path().toUtf8());
    qputenv("KAVEX_INFO_SITE_BASE", QByteArray::fromStdString(noSite.url()));
    test::LoopbackService peer(TunerStatus::initial());

    for (const Scene& scene : {
             Scene{"the panel alone"},
             Scene{"the calibration view", true},
             Scene{"the information page", false, true},
             Scene{"a held arrow key", false, false, true},
             Scene{"a held finger", false, false, false, true},
             Scene{"an alert", false, false, false, false, true},
             Scene{"an arrow key down on the calibration view", true, false, true},
             Scene{"a finger held under an alert", false, false, false, true, true},
             Scene{"an alert over the information page", false, true, false, false, true},
         }) {
        SCOPED_TRACE(scene.what);
        // Held by pointer so that reset() picks the moment of destruction and the queue can still
        // be run after it.
        auto panel = std::make_unique<QtPanel>(peer.port());
        panel->controller().defaults = &panel->platform().standardUserDefaults();
        panel->window()->resize(320, 480);
        panel->launch();
        panel->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
        QApplication::setActiveWindow(panel->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
        Ui::KavexTuner& ui = panel->ui();

        // The finger goes down before the alert is shown, because an alert on top would keep the
        // press from the button.
        if (scene.fingerHeld) {
            QTest::mousePress(panel->commandButton(TagUp)->widget(), Qt::LeftButton);
            // Proves that the press arrived; otherwise the scene would tear down an idle panel.
            ASSERT_NE(panel->controller().pressedButton, nullptr);
        }
        if (scene.calibration) {
            panel->controller().size();
            ASSERT_TRUE(QTest::qWaitFor([&] { return ui.sizeView->isVisible(); }, Bound));
        }
        if (scene.page) {
            panel->controller().info();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // There may be no back control yet while the page opens, so null counts as not
                    // ready.
                    QPushButton* back = panel->webView().backControl();
                    return back != nullptr && back->isVisible();
                },
                Bound));
        }
        if (scene.keyHeld) {
            QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                                     : panel->window();
            // Only the press is sent. With no release after it, the key is still down when the
            // panel goes.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            // Over the calibration view the arrow need not press the panel's button, so that is
            // checked only without it.
            if (!scene.calibration) {
                ASSERT_EQ(panel->controller().pressedButton, panel->commandButton(TagLeft));
            }
        }
        if (scene.alert) {
            panel->platform().showAlert({"Reminder", "text", "Later", {"Donate"}}, nullptr);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    auto* alert = panel->window()->findChild<QMessageBox*>();
                    return alert != nullptr && alert->isVisible();
                },
                Bound));
        }

        panel.reset();
        // What the teardown left queued runs, with nothing of the panel left to reach.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // processEvents() leaves deferred deletions alone, so they are sent first and the other
        // queued events run here.
        QCoreApplication::processEvents();
    }
    qunsetenv("KAVEX_PLUGIN_DIR");
    qunsetenv("KAVEX_INFO_SITE_BASE");
    qputenv("XDG_CONFIG_HOME", configBefore);
}

}  // namespace
}  // namespace kavex::qt
