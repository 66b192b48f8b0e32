// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What a keyboard or mouse user meets while a view or an alert covers the panel: no key reaches
// the panel under it, the focus goes in and comes back, holds end, Ctrl+Q still quits, a tap in
// the page's turn is kept; and what the panel shows is true: no button looks held when it is
// not, the calibration view says when the service does not answer, Ctrl+R tells the service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDevice>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt/FlipTransition.h"
#include "qt/QtPanel.h"
#include "qt/QtWebView.h"
#include "qt/SizeViewWidget.h"
#include "service/Command.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/SentFrames.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {
namespace {

// Each test drives a real panel window with synthetic keys and clicks and reads the outcome from
// the focus, the controller's pressed button and offset, the posted notifications and the frames
// that reached the loopback service. The fixture builds the panel on a recording platform, pointed
// at empty settings, an empty plugin folder and a closed web port, and waits until its window is
// active. What depends on timers, turns or the service is polled with qWaitFor for at most Bound
// milliseconds; what must hold at once is checked without a wait. Tests that go through several
// cases uncover the panel after each one.
constexpr int Bound = 5000;

// The Qt platform with the command notifications kept in a list instead of posted.
class PostRecorder : public QtPlatform {
public:
    std::vector<std::string> posts;
    void postNotification(const std::string& name) override { posts.push_back(name); }
};

// Keeps the index of each answer in order, so a comparison with a list of one also fails when an
// alert answers twice.
struct AnswerRecorder : AlertDelegate {
    void clickedButtonAtIndex(int index) override { answers.push_back(index); }
    std::vector<int> answers;
};

// Runs the application's own loop, which alone can be asked to quit, until it is asked or the
// bound runs out; the windows stay, so that the tests after this one still run.
class QuitCatcher : public QObject {
public:
    // A filter on the application object sees the events of all objects in the main thread, hence
    // the check of watched in eventFilter.
    QuitCatcher() { qApp->installEventFilter(this); }
    ~QuitCatcher() override { qApp->removeEventFilter(this); }
    // True when the application was asked to quit.
    bool run(const std::function<void()>& start, int bound) {
        // The start is queued so that it runs inside the loop: a call to exit before exec has
        // begun would have no effect and the quit would be lost.
        QTimer::singleShot(0, qApp, start);
        // Stopped with this call: it must not end a loop of a later test.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(bound);
        // Running out of time ends the loop with 1 and a caught quit ends it with 0. The count is
        // checked as well, since other code could also end the loop with 0.
        return QCoreApplication::exec() == 0 && quits > 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            ++quits;
            QCoreApplication::exit(0);
            // Consuming the event keeps the application from acting on it by closing its windows;
            // the exit above ends the loop in its place.
            return true;
        }
        return false;
    }

private:
    int quits = 0;
};

class CoveredPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings paths and the variables have to be set before the panel is built, as a
        // QSettings object keeps the path it was made with. A new folder for each test means no
        // stored setting carries over.
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
        // The plain view stands in for the web engine: the failure text and its Back.
        qputenv("KAVEX_PLUGIN_DIR", noPlugins.path().toUtf8());
        qputenv("KAVEX_INFO_SITE_BASE", QByteArray::fromStdString(noSite.url()));
        auto platform = std::make_unique<PostRecorder>();
        // The platform moves into the panel on the next line, so this plain pointer is good only
        // while the panel lives.
        recorder = platform.get();
        panel = std::make_unique<QtPanel>(std::move(platform), peer->port());
        // SetUp does not call launch, so the controller gets its defaults here; the two Ctrl+R
        // tests call launch themselves.
        panel->controller().defaults = &panel->platform().standardUserDefaults();
        // Higher than wide, so the panel starts upright; the Ctrl+R tests count on an offset of 0
        // from here.
        panel->window()->resize(320, 480);
        panel->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
        // Qt reports no focus widget while none of its windows is active, so each focus check
        // rests on this activation.
        QApplication::setActiveWindow(panel->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    }
    void TearDown() override {
        for (QWidget* alert : panel->window()->findChildren<QMessageBox*>()) {
            alert->close();
        }
        // Unset so that a panel built later in the same process is not sent to this fixture's
        // folder, which is deleted with the fixture.
        qunsetenv("KAVEX_PLUGIN_DIR");
        qunsetenv("KAVEX_INFO_SITE_BASE");
    }

    Ui::KavexTuner& ui() { return panel->ui(); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Null when nothing is held. This is the controller's view of a hold; the face of the button
    // is its widget's isDown, which the tests check separately.
    Button* held() { return panel->controller().pressedButton; }
    QPushButton* back() { return panel->webView().backControl(); }
    bool backShows() { return back() != nullptr && back()->isVisible(); }
    // The turn lasts as long as its overlay exists as a child of the main view, so looking it up
    // by name is enough.
    bool turning() {
        return ui().mainView->findChild<QWidget*>(QLatin1String(FlipOverlayName)) != nullptr;
    }
    // Sends a press or a release alone, where QTest::keyClick sends both, so that a key can stay
    // down while a cover opens. The event goes straight to the focus widget, or to the window when
    // nothing has the focus.
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods = {}) {
        QWidget* target = focus() != nullptr ? focus() : panel->window();
        QKeyEvent event(type, k, mods);
        QApplication::sendEvent(target, &event);
    }
    // isAncestorOf does not count the widget itself, so the view is compared too; no focus at all
    // counts as outside.
    bool inside(QWidget* view, QWidget* widget) {
        return widget != nullptr && (widget == view || view->isAncestorOf(widget));
    }

    // Members are destroyed in reverse order, so the panel goes before the service, the port and
    // the folders it was given.
    QTemporaryDir configHome;
    QTemporaryDir noPlugins;
    test::ClosedPort noSite;
    // Held by pointer so that a test can take the service away with reset.
    std::unique_ptr<test::LoopbackService> peer =
        std::make_unique<test::LoopbackService>(TunerStatus::initial());
    PostRecorder* recorder = nullptr;
    std::unique_ptr<QtPanel> panel;
};

TEST_F(CoveredPanel, NoKeyReachesThePanelUnderAViewAndTheFocusComesBackToItsOpener) {
    struct Case {
        const char* what;
        bool info;
        bool byKey;
    };
    // The four cases share one panel, so each has to end with the view closed and the turn over
    // before the next opener is used.
    for (const Case& c :
         {Case{"page by mouse", true, false}, Case{"page by Space", true, true},
          Case{"calibration by mouse", false, false}, Case{"calibration by Space", false, true}}) {
        SCOPED_TRACE(c.what);
        QPushButton* opener = c.info ? ui().bInfo : ui().bSize;
        QWidget* view = c.info ? ui().infoView : static_cast<QWidget*>(ui().sizeView);
        // The focus starts on a button that is not an opener, so finding it on the opener at the
        // end cannot be a leftover from the start.
        ui().bUp->setFocus(Qt::TabFocusReason);
        if (c.byKey) {
            opener->setFocus(Qt::TabFocusReason);
            QTest::keyClick(opener, Qt::Key_Space);
        } else {
            QTest::mouseClick(opener, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, Bound));
        if (c.info) {
            // The view can be visible before its failure text and Back are, so Back gets a wait of
            // its own.
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShows(); }, Bound));
            EXPECT_EQ(focus(), back()) << "the failure text's Back has the focus";
        } else {
            EXPECT_EQ(focus(), ui().sizeView);
        }
        // Drops whatever opening the view may have posted; the check after the loop is then about
        // the keys pressed under the cover alone.
        recorder->posts.clear();
        // Tab and Space, as a user who does not know the panel is covered.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            ASSERT_TRUE(inside(view, focus())) << i << " " << focus()->objectName().toStdString();
            // Space on Done or Back would close the view and uncover the panel in the middle of
            // the loop.
            if (focus() != ui().bDone && focus() != back()) {
                QTest::keyClick(focus(), Qt::Key_Space);
            }
        }
        // Being hidden behind the view is not enough: each button outside the two views must be
        // disabled, so that neither Tab nor a key can reach it.
        for (QPushButton* control : ui().mainView->findChildren<QPushButton*>()) {
            if (!inside(ui().infoView, control) && !inside(ui().sizeView, control)) {
                EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
            }
        }
        // The message is evaluated only when the check fails, so front is not called on an empty
        // list.
        EXPECT_TRUE(recorder->posts.empty()) << recorder->posts.front();

        QTest::keyClick(focus(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, Bound));
        EXPECT_EQ(focus(), opener);
        EXPECT_TRUE(ui().bUp->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !turning(); }, Bound));
    }
}

TEST_F(CoveredPanel, TheFirstFocusIsOnANamedControl) {
    // A second panel, in which no test has moved the focus, shows where it lies when the window
    // first opens.
    QtPanel fresh{peer->port()};
    fresh.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.window()));
    QApplication::setActiveWindow(fresh.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(fresh.window()));
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, fresh.ui().bNarrower) << "the first control in reading order";
    EXPECT_FALSE(first->accessibleName().isEmpty());
}

TEST_F(CoveredPanel, AKeyHoldEndsWhenAViewOrAnAlertCoversThePanelAndWhereverItsKeyIsLet) {
    struct Case {
        const char* what;
        int cover;  // 0 calibration by Enter, 1 page by Enter, 2 an alert
    };
    for (const Case& c : {Case{"calibration", 0}, Case{"page", 1}, Case{"alert", 2}}) {
        SCOPED_TRACE(c.what);
        // For the alert the opener is not pressed; it only has the focus, so that the arrow key
        // has a button to land on.
        QPushButton* opener = c.cover == 1 ? ui().bInfo : ui().bSize;
        opener->setFocus(Qt::TabFocusReason);
        // Left is pressed without a release and the hold is on the panel's own left button, not on
        // the one with the focus. The key is still down when the cover opens.
        key(QEvent::KeyPress, Qt::Key_Left);
        ASSERT_EQ(held(), panel->commandButton(TagLeft));
        if (c.cover == 2) {
            panel->platform().showAlert({"Reminder", "text", "Later", {"Donate"}}, nullptr);
        } else {
            key(QEvent::KeyPress, Qt::Key_Return);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return held() == nullptr; }, Bound))
            << "the cover ends the hold";
        EXPECT_FALSE(panel->commandButton(TagLeft)->widget()->isDown());
        // The release lands on the cover; nothing more comes of it.
        key(QEvent::KeyRelease, Qt::Key_Left);
        EXPECT_EQ(held(), nullptr);
        if (c.cover == 2) {
            for (QWidget* alert : panel->window()->findChildren<QMessageBox*>()) {
                alert->close();
            }
        } else {
            key(QEvent::KeyPress, Qt::Key_Escape);
        }
        // All three must hold before the next case: the buttons work again, no overlay takes the
        // input and the page is gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ui().bUp->isEnabled() && !turning() && !ui().infoView->isVisible(); },
            Bound));
    }

    // A finger's hold ends as well when a view comes over the button.
    QPushButton* up = panel->commandButton(TagUp)->widget();
    QTest::mousePress(up, Qt::LeftButton);
    ASSERT_EQ(held(), panel->commandButton(TagUp));
    // Called directly, as the pointer is still down on the button. The hold must have ended by the
    // time the call returns, so there is no wait.
    panel->controller().size();
    EXPECT_EQ(held(), nullptr);
    EXPECT_FALSE(up->isDown());
    panel->controller().done();
    // The late release reaches the button after the view has closed again and must not bring the
    // hold back.
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(held(), nullptr);

    // A release that lands elsewhere than where the press did ends the hold too.
    ui().bOn->setFocus(Qt::TabFocusReason);
    key(QEvent::KeyPress, Qt::Key_Right);
    ASSERT_EQ(held(), panel->commandButton(TagRight));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    // Sent to the label directly, since key would deliver it to the focused button, where the
    // press went.
    QApplication::sendEvent(ui().modeLabel, &release);
    EXPECT_EQ(held(), nullptr);
}

TEST_F(CoveredPanel, CtrlQAnswersAnOpenAlertAsEscapeDoesAndQuits) {
    QuitCatcher catcher;
    AnswerRecorder delegate;
    panel->platform().showAlert({"Reminder", "text", "Later", {"Donate"}}, &delegate);
    // Becomes null by itself if the alert is deleted on closing, which the last wait of this test
    // allows for.
    QPointer<QMessageBox> alert;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            alert = panel->window()->findChild<QMessageBox*>();
            return alert != nullptr && alert->isVisible();
        },
        Bound));
    QWidget* target = alert->focusWidget() != nullptr ? alert->focusWidget() : alert;
    // The keys are sent from inside the loop that the quit has to end, so run must make the click
    // rather than the test body.
    EXPECT_TRUE(
        catcher.run([target] { QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier); }, Bound));
    EXPECT_EQ(delegate.answers, std::vector<int>{0}) << "as Escape answers it: the cancel button";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert || !alert->isVisible(); }, Bound));
}

TEST_F(CoveredPanel, ATapOnInfoWhileThePageTurnsAwayIsTakenWhenTheTurnEnds) {
    panel->controller().info();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShows() && !turning(); }, Bound));
    QTest::mouseClick(back(), Qt::LeftButton);
    // Closing hides the page at once and leaves the overlay to show the turn, so both are checked
    // right after the click, before the turn can end.
    ASSERT_FALSE(ui().infoView->isVisible());
    QWidget* overlay = ui().mainView->findChild<QWidget*>(QLatin1String(FlipOverlayName));
    ASSERT_NE(overlay, nullptr) << "the page turns away";
    // The turn covers the main view, in its coordinates.
    const QPoint info = ui().bInfo->mapTo(ui().mainView, ui().bInfo->rect().center());
    // During the turn the overlay lies over the button, so it is what a tap at that point hits.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, info);
    EXPECT_FALSE(ui().infoView->isVisible()) << "not during the turn";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().infoView->isVisible(); }, Bound))
        << "the tap opens the page once the turn is over";
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShows() && !turning(); }, Bound));
}

TEST_F(CoveredPanel, AButtonLooksHeldOnlyWhileHeldAlsoWhenItsHelpComesUp) {
    for (const int tag : {TagReset, TagOff, TagMirror}) {
        SCOPED_TRACE(tag);
        QPushButton* button = panel->commandButton(tag)->widget();
        QTest::mousePress(button, Qt::LeftButton);
        QPointer<QMessageBox> alert;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                alert = panel->window()->findChild<QMessageBox*>();
                return alert != nullptr && alert->isVisible();
            },
            Bound))
            << "the first press shows the help";
        // The finger lifts over the alert, where the release goes.
        QTest::mouseRelease(alert, Qt::LeftButton);
        QTest::keyClick(alert->focusWidget() != nullptr ? alert->focusWidget() : alert.data(),
                        Qt::Key_Escape);
        // Waits for the alert to be deleted, not just hidden; otherwise findChild in the next
        // round could return the old one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert == nullptr; }, Bound));
        EXPECT_FALSE(button->isDown()) << "no held face after the help";
    }
    // Held, it looks held; let go, it does not.
    QPushButton* left = panel->commandButton(TagLeft)->widget();
    QTest::mousePress(left, Qt::LeftButton);
    EXPECT_TRUE(left->isDown());
    QTest::mouseRelease(left, Qt::LeftButton);
    EXPECT_FALSE(left->isDown());
}

TEST_F(CoveredPanel, TheCalibrationViewSaysWhenTheServiceDoesNotAnswer) {
    peer.reset();
    // This panel has its own port with nothing behind it and is declared after it, so the port
    // object outlives the panel.
    test::ClosedPort dead;
    QtPanel lonely{dead.port()};
    lonely.window()->resize(320, 480);
    lonely.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lonely.window()));
    lonely.controller().size();
    SizeViewWidget* view = lonely.sizeViewWidget();
    ASSERT_TRUE(view->isVisible());
    auto* said = view->findChild<QLabel*>(QStringLiteral("calibrationReachability"));
    ASSERT_NE(said, nullptr);
    EXPECT_FALSE(said->isVisible()) << "nothing is said before an exchange fails";
    // A drag of 40 to the right and 30 down makes the view turn to the service, and the exchange
    // that fails brings up the line.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(140, 130));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(140, 130));
    ASSERT_TRUE(QTest::qWaitFor([&] { return said->isVisible(); }, Bound));
    EXPECT_EQ(said->text(), lonely.ui().reachabilityLine->text());
    EXPECT_EQ(said->text(), "Kavex2 service not reachable");
    // A geometry is relative to the widget's parent, so these checks need the line, Done and the
    // readout to be placed in the view's own coordinates.
    EXPECT_TRUE(view->rect().contains(said->geometry()));
    EXPECT_FALSE(said->geometry().intersects(lonely.ui().bDone->geometry()));
    EXPECT_FALSE(said->geometry().intersects(lonely.sizeViewWidget()->readout()->geometry()));
    lonely.controller().done();
}

TEST_F(CoveredPanel, CtrlRCommitsTheTurnedWindowsStoredFrameOnADesktop) {
    for (const QInputDevice* device : QInputDevice::devices()) {
        if (device->type() == QInputDevice::DeviceType::TouchScreen) {
            GTEST_SKIP() << "a touch screen made by an earlier test in this process: a handheld";
        }
    }
    TunerStatus record = TunerStatus::initial();
    // The two frames differ in each number, so a commit of the wrong one cannot pass for the right
    // one.
    record.portraitFrame = {-40, -36, 400, 552};
    record.landscapeFrame = {12, 8, 456, 304};
    peer->setRecord(record);
    panel->launch();
    // Reads the record, so the panel knows both frames before the first Ctrl+R; reading alone must
    // send none.
    panel->controller().updateStatus(RefreshSender::None);
    ASSERT_EQ(panel->controller().offset, 0);
    EXPECT_TRUE(test::framesSent(*peer).empty());

    QTest::keyClick(focus(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->controller().offset != 0; }, Bound));
    EXPECT_EQ(test::framesSent(*peer),
              (test::Frames{{CommandSetLandscapeFrame, {12, 8, 456, 304}}}));
    EXPECT_EQ(ui().modeLabel->text(), "Frame: {{12, 8}, {456, 304}}");

    QTest::keyClick(focus(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->controller().offset == 0; }, Bound));
    // The list of sent frames grows over the whole test, so the first commit is expected again,
    // ahead of the second.
    EXPECT_EQ(test::framesSent(*peer),
              (test::Frames{{CommandSetLandscapeFrame, {12, 8, 456, 304}},
                            {CommandSetPortraitFrame, {-40, -36, 400, 552}}}));

    // A resize of the user's own that changes the shape commits nothing.
    panel->window()->resize(500, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->controller().offset != 0; }, Bound));
    EXPECT_EQ(test::framesSent(*peer).size(), 2u);
}

TEST_F(CoveredPanel, CtrlRSendsNoFrameItDoesNotKnow) {
    for (const QInputDevice* device : QInputDevice::devices()) {
        if (device->type() == QInputDevice::DeviceType::TouchScreen) {
            GTEST_SKIP() << "a touch screen made by an earlier test in this process: a handheld";
        }
    }
    // No service: the record was never read, so its frames are nobody's.
    peer.reset();
    panel->launch();
    panel->controller().updateStatus(RefreshSender::None);
    QTest::keyClick(focus(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->controller().offset != 0; }, Bound));
    // With the service gone there is no list of frames to look at, so the label tells: after a
    // commit it would begin with "Frame:", as in the test before. The window turns all the same.
    EXPECT_EQ(ui().modeLabel->text(), "Landscape mode parameters");
}

}  // namespace
}  // namespace kavex::qt
