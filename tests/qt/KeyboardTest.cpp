// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel without a touch screen: focus order, keys as presses and holds, the calibration
// view's keys, wheel and pinch, and the mode buttons' state for screen readers.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "qt/QtPanel.h"
#include "qt/SizeViewWidget.h"
#include "qt/TitleButton.h"
#include "qtcommon/SessionBus.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/SentFrames.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {
namespace {

using test::Frames;

// Drives a shown panel with synthetic key, mouse, wheel and pinch events and checks what follows:
// focus, the held button, posts on the session bus, frames received by a loopback peer, and
// accessibility state. The Keyboard fixture owns the peer and the panel and gives the tests short
// helpers for sending keys and reading results. PostListener records the name and arrival time of
// each bus post, and its clock has to be started before the first one arrives. Because it declares
// a slot inside a .cpp file, the moc output is included at the end.
class PostListener : public QObject {
    Q_OBJECT
public:
    QStringList names;
    std::vector<qint64> at;  // milliseconds on clock
    QElapsedTimer clock;
public slots:
    // Both lists grow together, so names[i] and at[i] describe the same post.
    void post(const QString& name) {
        names << name;
        at.push_back(clock.elapsed());
    }
};

class Keyboard : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. The window has to be active as well
    // as exposed, since QApplication::focusWidget() gives no widget while the application has no
    // active window.
    void SetUp() override {
        panel.controller().defaults = &panel.platform().standardUserDefaults();
        panel.window()->resize(320, 480);
        panel.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
        QApplication::setActiveWindow(panel.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.window()));
    }

    QWidget* focus() const { return QApplication::focusWidget(); }
    // Null when no button is held; otherwise comparable with what commandButton() returns for a
    // tag.
    Button* held() { return panel.controller().pressedButton; }
    // Sends a press or a release alone, which QTest::keyClick cannot do, so tests can hold a key
    // or mark an event as auto-repeat. sendEvent delivers before it returns, so direct effects can
    // be checked on the next line. Without a focused widget the window gets the event.
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false) {
        QWidget* target = focus() != nullptr ? focus() : panel.window();
        QKeyEvent event(type, k, mods, QString(), autoRepeat);
        QApplication::sendEvent(target, &event);
    }
    // The list keeps growing through a test; a later check has to skip the frames already
    // compared.
    Frames frames() { return test::framesSent(peer); }

    // The peer is declared before the panel because the panel is built with the peer's port.
    // Destruction runs the other way, so the panel goes while its peer still exists.
    test::LoopbackService peer{TunerStatus::initial()};
    QtPanel panel{peer.port()};
};

TEST_F(Keyboard, TabVisitsEveryControlInReadingOrderAndShiftTabGoesBack) {
    // Tab passes over hidden widgets, so Donate has to be visible to be the last of the 25 stops.
    panel.ui().bDonate->show();
    const QStringList reading = {"bNarrower", "bUp",     "bWider",   "bTaller", "bLeft",
                                 "bReset",    "bRight",  "bShorter", "bSave",   "bDown",
                                 "bRestore",  "bSize",   "bOff",     "bOn",     "bAuto",
                                 "bFlip",     "bMirror", "bVideo",   "bSplit",  "bTrace",
                                 "bApp",      "bPhone",  "bLocked",  "bInfo",   "bDonate"};
    panel.ui().bNarrower->setFocus(Qt::TabFocusReason);
    // Starts with the control already focused; 24 Tabs then add the rest and leave the focus on
    // Donate.
    QStringList forward{focus()->objectName()};
    for (int i = 1; i < reading.size(); ++i) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        forward << focus()->objectName();
    }
    EXPECT_EQ(forward, reading);
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus()->objectName(), "bNarrower") << "the order wraps around";
    // Qt delivers Shift+Tab as Key_Backtab.
    QTest::keyClick(focus(), Qt::Key_Backtab);
    EXPECT_EQ(focus()->objectName(), "bDonate");

    // A tap takes no focus, so a touch screen shows no ring.
    QTest::mouseClick(panel.ui().bNarrower, Qt::LeftButton);
    EXPECT_EQ(focus()->objectName(), "bDonate");
}

// Space held on Left for 1.25 s, with the key's auto-repeat, posts as a finger held as long:
// at the press and at 1.0, 1.1 and 1.2 s; the release ends the hold and the frame label follows
// 0.25 s later.
TEST_F(Keyboard, SpaceHeldIsOneHoldAndItsReleaseEndsIt) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    // A named connection separate from sessionBus(), so the posts reach the listener through the
    // bus daemon as they would reach another program.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "KeyboardTestListener");
    PostListener listener;
    // The empty service name accepts a sender of any name, while the argument match lets through
    // only posts whose first string is com.kavex.position.1, the one for the Left button.
    ASSERT_TRUE(bus.connect(QString(), "/com/kavex/notify", "com.kavex.notify", "Post",
                            {"com.kavex.position.1"}, "s", &listener, SLOT(post(QString))));
    // The answer is not used. The call blocks for a round trip on the same connection, and since
    // the daemon handles messages in order, the match rule is in place once it returns.
    bus.interface()->isServiceRegistered("org.freedesktop.DBus");
    // The first post is timed below, so the panel's side of the bus must be connected before the
    // key goes down.
    ASSERT_TRUE(QTest::qWaitFor([] { return qtcommon::SessionBus::connected(); }, 3000));

    QPushButton* left = panel.commandButton(1)->widget();
    left->setFocus(Qt::TabFocusReason);
    // A marker text: as long as it stands, no refresh has written the label.
    panel.ui().modeLabel->setText("before");
    listener.clock.start();
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(held(), panel.commandButton(1));
    // The key repeats as X sends it: a release and a press, both marked as repeats.
    while (listener.clock.elapsed() < 1250) {
        // Waiting runs the event loop, which lets the hold's timers fire and the posts arrive
        // between the key events. At 30 ms or more a pass, about 40 repeats at most are sent.
        QTest::qWait(30);
        key(QEvent::KeyRelease, Qt::Key_Space, {}, true);
        key(QEvent::KeyPress, Qt::Key_Space, {}, true);
        EXPECT_TRUE(left->isDown()) << "looks pressed while held";
    }
    key(QEvent::KeyRelease, Qt::Key_Space);
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    EXPECT_EQ(held(), nullptr);
    EXPECT_FALSE(left->isDown());
    // The label is read now but judged at the end. The elapsed time is taken after the reading, so
    // a value under 200 ms proves the text was read before the refresh was due; on a slower run
    // the check is left out.
    const QString labelSoonAfter = panel.ui().modeLabel->text();
    const bool checkedSoon = sinceRelease.elapsed() < 200;
    // The press and at least two repeats have come, and the refresh 0.25 s after the release.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return listener.at.size() >= 3 && panel.ui().modeLabel->text().startsWith("Frame: ");
        },
        3000));

    ASSERT_FALSE(listener.at.empty());
    EXPECT_LT(listener.at.front(), 200) << "posted at the press";
    int repeats = 0;
    for (std::size_t i = 1; i < listener.at.size(); ++i) {
        // Index 0 is the press, so the loop looks at the repeats alone. The first is due at 1000
        // ms and 950 leaves some slack; if auto-repeat counted as a press, a post would show up
        // after about 30 ms.
        EXPECT_GE(listener.at[i], 950) << "auto-repeat is no new press";
        ++repeats;
    }
    // Timers on a loaded machine can slip the last repeat past the release; never more.
    EXPECT_GE(repeats, 2);
    // The release at about 1.25 s comes after the repeats at 1.0, 1.1 and 1.2 s and before one at
    // 1.3 s could be due.
    EXPECT_LE(repeats, 3);
    EXPECT_EQ(listener.names.size(), listener.names.count("com.kavex.position.1"));
    if (checkedSoon) {
        EXPECT_EQ(labelSoonAfter, "before") << "the refresh waits 0.25 s";
    }
    EXPECT_TRUE(panel.ui().modeLabel->text().startsWith("Frame: "));

    // QtDBus finds the subscription by its arguments, so they repeat those given to connect.
    bus.disconnect(QString(), "/com/kavex/notify", "com.kavex.notify", "Post",
                   {"com.kavex.position.1"}, "s", &listener, SLOT(post(QString)));
    QDBusConnection::disconnectFromBus("KeyboardTestListener");
}

TEST_F(Keyboard, ArrowsHoldTheMoveButtonsAndCtrlArrowsTheSizeButtons) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int tag;
    };
    // The tag is the number commandButton() takes. Ctrl raises it by two for each arrow: Left goes
    // from 1 to 3, Down from 6 to 8.
    const Case cases[] = {
        {Qt::Key_Left, {}, 1},
        {Qt::Key_Right, {}, 2},
        {Qt::Key_Up, {}, 5},
        {Qt::Key_Down, {}, 6},
        {Qt::Key_Left, Qt::ControlModifier, 3},
        {Qt::Key_Right, Qt::ControlModifier, 4},
        {Qt::Key_Up, Qt::ControlModifier, 7},
        {Qt::Key_Down, Qt::ControlModifier, 8},
    };
    // On is not one of the eight buttons, so a hold seen below comes from the arrow key and not
    // from the focus. Qt's own buttons move the focus on arrow keys, hence the focus check in each
    // pass.
    panel.ui().bOn->setFocus(Qt::TabFocusReason);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        QtButton* button = panel.commandButton(c.tag);
        key(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(held(), button);
        EXPECT_TRUE(button->widget()->isDown());
        // An auto-repeated press must neither end the hold nor pass it to another button.
        key(QEvent::KeyPress, c.key, c.mods, true);
        EXPECT_EQ(held(), button);
        // The release counts even when Ctrl has been let go first.
        key(QEvent::KeyRelease, c.key);
        EXPECT_EQ(held(), nullptr);
        EXPECT_FALSE(button->widget()->isDown());
        EXPECT_EQ(focus(), panel.ui().bOn) << "the focus stays where it was";
    }
}

TEST_F(Keyboard, EnterTapsTheFocusedButton) {
    panel.ui().bSize->setFocus(Qt::TabFocusReason);
    // No release is sent, so the press alone has to open the view; the wait allows for it opening
    // a little later.
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.sizeViewWidget()->isVisible(); }, 1000));
}

TEST_F(Keyboard, CalibrationViewArrowsMoveTheFrameAndEscapeIsDone) {
    // A known starting frame, from which the steps below are counted.
    panel.link().status.portraitFrame = {0, 0, 320, 480};
    // Closing the view is expected to give the focus back to the control that had it, so Size gets
    // it before the view opens.
    panel.ui().bSize->setFocus(Qt::TabFocusReason);
    panel.controller().size();
    SizeViewWidget* view = panel.sizeViewWidget();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(focus(), view);

    // A plain arrow moves by 1 and Shift makes it 10: Left takes x from 0 to -1, Shift+Down takes
    // y from 0 to 10, and Shift+Up takes it back to 0. The last event is an auto-repeat and still
    // counts as a step, unlike on the panel's buttons.
    key(QEvent::KeyPress, Qt::Key_Left);
    key(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier, true);
    EXPECT_EQ(frames(), (Frames{{CommandSetPortraitFrame, {-1, 0, 320, 480}},
                                {CommandSetPortraitFrame, {-1, 10, 320, 480}},
                                {CommandSetPortraitFrame, {-1, 0, 320, 480}}}));
    EXPECT_EQ(panel.sizeViewWidget()->readout()->text(), "{{-1, 0}, {320, 480}}");
    EXPECT_EQ(held(), nullptr) << "the panel's buttons are not pressed under the view";

    // Tab stays on the view and its Done.
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), panel.ui().bDone);
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), view);

    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(focus(), panel.ui().bSize);
    EXPECT_FALSE(panel.controller().sizeView->hasSuperview());
}

TEST_F(Keyboard, InstructionsAndReadoutKeepClearOfTheCircle) {
    for (const QSize size : {QSize(320, 480), QSize(480, 320)}) {
        SCOPED_TRACE(size.width());
        panel.window()->resize(size);
        // Lets the resize events be handled before the view opens and is measured.
        QTest::qWait(20);
        panel.controller().size();
        const QRectF circle = panel.sizeViewWidget()->circleBounds();
        for (QLabel* label :
             {panel.sizeViewWidget()->instructions(), panel.sizeViewWidget()->readout()}) {
            EXPECT_TRUE(label->isVisible());
            // geometry() is relative to a widget's parent, so these comparisons mean something
            // only while the labels, the circle and Done share the view's coordinates.
            EXPECT_FALSE(QRectF(label->geometry()).intersects(circle))
                << label->objectName().toStdString();
            EXPECT_TRUE(panel.sizeViewWidget()->rect().contains(label->geometry()));
        }
        EXPECT_FALSE(panel.sizeViewWidget()->instructions()->geometry().intersects(
            panel.ui().bDone->geometry()));
        // Closes the view so that the second size opens it afresh.
        panel.controller().done();
    }
}

// Each step is one commit that keeps the centre, as the two-finger step does.
TEST_F(Keyboard, WheelAndPinchStretchByOneCommitEach) {
    SizeViewWidget* view = panel.sizeViewWidget();
    panel.controller().size();
    const QPointF at(160, 150);
    struct Wheel {
        Qt::KeyboardModifiers mods;
        int angle;
    };
    // One notch is 120. With Ctrl it widens 320 by 1.0625 to 340, and x becomes -10 to keep the
    // centre. Shift with -120 divides the height instead: 480 becomes about 451.76 and y about
    // 14.12. The five events make three commits.
    for (const Wheel& w :
         {Wheel{Qt::ControlModifier, 120}, Wheel{Qt::ShiftModifier, -120},
          Wheel{Qt::ControlModifier, 60}, Wheel{Qt::ControlModifier, 60}, Wheel{{}, 120}}) {
        // Reset before each event so that every expected frame is worked out from 320 by 480 and
        // not from the step before.
        panel.link().status.portraitFrame = {0, 0, 320, 480};
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, w.angle), Qt::NoButton,
                          w.mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
    const float shorter = 480 * (1 / 1.0625f);
    EXPECT_EQ(frames(),
              (Frames{{CommandSetPortraitFrame, {-10, 0, 340, 480}},
                      {CommandSetPortraitFrame,
                       {0, static_cast<float>((shorter - 480.0f) * -0.5), 320, shorter}},
                      // Two half notches make one step; a wheel without Ctrl or Shift none.
                      {CommandSetPortraitFrame, {-10, 0, 340, 480}}}));

    struct Pinch {
        double value;
        QPointF delta;
        Qt::KeyboardModifiers mods;
    };
    const QPointingDevice* pad = QPointingDevice::primaryPointingDevice();
    // The value is the change in scale, so 0.5 makes 320 wide into 480 with x at -80, and -0.25
    // makes 480 tall into 360 with y at 60. Without a delta, Shift selects the height. With one,
    // its larger part decides: {4, 1} stretches the width although Shift is down.
    for (const Pinch& p : {Pinch{0.5, {}, {}}, Pinch{0.5, {}, Qt::ShiftModifier},
                           Pinch{-0.25, {0, 3}, {}}, Pinch{0.5, {4, 1}, Qt::ShiftModifier}}) {
        panel.link().status.portraitFrame = {0, 0, 320, 480};
        QNativeGestureEvent event(Qt::ZoomNativeGesture, pad, 2, at, at, view->mapToGlobal(at),
                                  p.value, p.delta);
        // The event's constructor takes no modifiers, so they are set before sending.
        event.setModifiers(p.mods);
        QApplication::sendEvent(view, &event);
    }
    const Frames all = frames();
    // Skips the three wheel commits. The min keeps the start inside the list when fewer have
    // arrived, so the comparison fails instead of reading past the end.
    EXPECT_EQ(Frames(all.begin() + std::min<std::size_t>(3, all.size()), all.end()),
              (Frames{{CommandSetPortraitFrame, {-80, 0, 480, 480}},
                      {CommandSetPortraitFrame, {0, -120, 320, 720}},
                      {CommandSetPortraitFrame, {0, 60, 320, 360}},
                      {CommandSetPortraitFrame, {-80, 0, 480, 480}}}));
    EXPECT_EQ(panel.sizeViewWidget()->readout()->text(), "{{-80, 0}, {480, 480}}");
}

TEST_F(Keyboard, ModeButtonsAreCheckedWhileGreenAndSayWhenThatChanges) {
    TunerStatus status = TunerStatus::initial();
    status.mirror = 1;
    status.on = 0;
    peer.setRecord(status);
    // The checks follow without a wait, so the new record must have reached the buttons by the
    // time this returns.
    panel.controller().updateStatus(RefreshSender::None);
    const KavexTunerViewController& c = panel.controller();
    // Off follows from on = 0 and Mirror from mirror = 1; the other rows, App among them, rest on
    // what initial() sets.
    const std::pair<Button*, bool> expected[] = {
        {c.bOff, true},    {c.bOn, false},   {c.bMirror, true}, {c.bVideo, false},
        {c.bTrace, false}, {c.bApp, true},   {c.bPhone, false}, {c.bLocked, false},
        {c.bSplit, false}, {c.bAuto, false}, {c.bFlip, false},
    };
    for (const auto& [button, checked] : expected) {
        QWidget* widget = static_cast<QtButton*>(button)->widget();
        SCOPED_TRACE(widget->objectName().toStdString());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        EXPECT_TRUE(a->state().checkable);
        EXPECT_EQ(a->state().checked, checked);
        EXPECT_EQ(a->role(), QAccessible::CheckBox);
    }

    // Screen readers hear of a change with the state change event sent beside this signal
    // (an offscreen test has no screen reader to receive the event itself).
    std::vector<std::pair<QObject*, bool>> changes;
    // Connected after the first update, so the list holds only changes made from here on.
    for (QPushButton* w : panel.ui().mainView->findChildren<TitleButton*>()) {
        QObject::connect(static_cast<TitleButton*>(w), &TitleButton::inForceChanged, w,
                         [&changes, w](bool on) { changes.emplace_back(w, on); });
    }
    status.mirror = 0;
    peer.setRecord(status);
    panel.controller().updateStatus(RefreshSender::None);
    auto* mirror = static_cast<QtButton*>(c.bMirror)->widget();
    // Mirror is the one field that differs between the two records, so one entry is expected and
    // none from buttons whose state stayed the same.
    EXPECT_EQ(changes, (std::vector<std::pair<QObject*, bool>>{{mirror, false}}))
        << "only the change is announced";
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(mirror)->state().checked);

    // A press sends the command and checks nothing.
    QTest::mouseClick(mirror, Qt::LeftButton);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(mirror)->state().checked);
    // The widget is not checkable for Qt, so a click cannot toggle it; the checked state that a
    // screen reader sees is reported separately.
    EXPECT_FALSE(mirror->isCheckable());

    // The list's type is spelled out because its entries are pointers to different widget classes,
    // from which no common type would be deduced.
    for (QWidget* described : std::initializer_list<QWidget*>{
             panel.ui().bSize, panel.ui().bInfo, panel.ui().bDonate, panel.ui().bDone,
             panel.ui().reachabilityLine, panel.sizeViewWidget()}) {
        EXPECT_FALSE(described->accessibleDescription().isEmpty())
            << described->objectName().toStdString();
    }
    EXPECT_FALSE(panel.sizeViewWidget()->accessibleName().isEmpty());
    EXPECT_TRUE(panel.sizeViewWidget()->accessibleDescription().contains("Arrow keys"));
}

}  // namespace
}  // namespace kavex::qt

#include "KeyboardTest.moc"
