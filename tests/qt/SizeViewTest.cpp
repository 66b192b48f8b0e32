// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Touch and mouse input on the real calibration widget reaches the service as frames.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTouchEvent>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qt/QtPanel.h"
#include "qt/SizeViewWidget.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/PaintRecorder.h"
#include "tests/support/SentFrames.h"
#include "tests/support/ServiceProcess.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {
namespace {

using test::Frames;

constexpr CGRect unchanged{0, 0, 320, 480};
// The start frame after a 1.5-fold stretch in width: 320 * 1.5 = 480, and the left edge goes to
// (320 - 480) / 2 = -80 to keep the centre.
constexpr CGRect stretched{-80, 0, 480, 480};

QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// Shows a real panel, wired to a loopback peer, with the calibration view open. Tests put input in
// at the widget and compare the frames that reached the peer.
class SizeViewInput : public ::testing::Test {
protected:
    void SetUp() override {
        panel.window()->resize(320, 480);
        panel.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
        panel.link().status.portraitFrame = unchanged;
        panel.controller().size();
        widget = panel.sizeViewWidget();
        ASSERT_TRUE(widget->isVisible());
    }

    // The sequence sends its event when the temporary ends, at the semicolon: points chained in
    // one statement arrive together in one event, and separate statements make separate events.
    QTest::QTouchEventWidgetSequence touch() { return QTest::touchEvent(widget, touchScreen()); }

    Frames frames() { return test::framesSent(peer); }

    // Pairs each rectangle with CommandSetPortraitFrame, in order, so a comparison also fails on
    // an extra, missing or swapped frame.
    static Frames portrait(std::initializer_list<CGRect> rects) {
        Frames out;
        for (const CGRect& r : rects) {
            out.emplace_back(CommandSetPortraitFrame, r);
        }
        return out;
    }

    // Declared before panel, which needs its port, and so destroyed after it.
    test::LoopbackService peer{TunerStatus::initial()};
    QtPanel panel{peer.port()};
    SizeViewWidget* widget = nullptr;
};

// The press sends the frame as it stands, the move adds 110 - 100 = 10 and 95 - 100 = -5, and the
// release sends the last frame again.
TEST_F(SizeViewInput, OneFingerDrags) {
    touch().press(0, {100, 100});
    touch().move(0, {110, 95});
    touch().release(0, {110, 95});

    EXPECT_EQ(frames(), portrait({unchanged, {10, -5, 320, 480}, {10, -5, 320, 480}}));
    EXPECT_EQ(panel.controller().modeLabel->text(), "Frame: {{10, -5}, {320, 480}}");
    EXPECT_EQ(panel.controller().touchesActive, 0);
}

TEST_F(SizeViewInput, MouseDragIsOneFinger) {
    QTest::mousePress(widget, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(widget, {110, 95});
    QTest::mouseRelease(widget, Qt::LeftButton, {}, {110, 95});

    EXPECT_EQ(frames(), portrait({unchanged, {10, -5, 320, 480}, {10, -5, 320, 480}}));
    EXPECT_EQ(panel.controller().touchesActive, 0);
}

// The points are those of MouseDragIsOneFinger; only the synthesized source differs, and it has to
// keep the events from being counted as a second finger.
TEST_F(SizeViewInput, MouseMadeFromTouchIsLeftOut) {
    auto synthesized = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), widget->mapToGlobal(at),
                          Qt::LeftButton, buttons, {}, Qt::MouseEventSynthesizedByQt);
        QCoreApplication::sendEvent(widget, &event);
    };
    synthesized(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    synthesized(QEvent::MouseMove, {110, 95}, Qt::LeftButton);
    synthesized(QEvent::MouseButtonRelease, {110, 95}, Qt::NoButton);

    EXPECT_EQ(frames(), Frames{});
    EXPECT_EQ(panel.controller().touchesActive, 0);
}

// Both fingers land in one event, so no drag begins and the press sends nothing. Their distance
// across grows from 100 to 150 while the one down stays 40, so only the width changes; move and
// release send one frame each.
TEST_F(SizeViewInput, TwoFingersStretch) {
    touch().press(0, {100, 200}).press(1, {200, 240});
    touch().move(0, {75, 200}).move(1, {225, 240});
    touch().release(0, {75, 200}).release(1, {225, 240});

    EXPECT_EQ(frames(), portrait({stretched, stretched}));
    EXPECT_EQ(panel.controller().touchesActive, 0);
    EXPECT_EQ(panel.controller().pinchx, 0);
}

// A point that only rests is neither moved nor lifted: the count goes from 2 to 1 when finger 0
// lifts. With just one of the two moving, no frame is sent, and the single frame expected is that
// of the last press.
TEST_F(SizeViewInput, StationaryPointsBelongToNoSet) {
    touch().press(0, {100, 200}).press(1, {200, 240});
    touch().move(0, {75, 200}).stationary(1);
    touch().release(0, {75, 200}).stationary(1);
    EXPECT_EQ(panel.controller().touchesActive, 1);
    touch().release(1, {200, 240});
    touch().press(0, {50, 50});  // the stretch has ended: dragging again

    EXPECT_EQ(frames(), portrait({unchanged}));
}

TEST_F(SizeViewInput, BeganThenMovedThenEndedWithinOneEvent) {
    touch().press(0, {100, 100});
    // The landing finger counts before the moving one is looked at: no drag.
    touch().move(0, {120, 100}).press(1, {200, 200});
    // The moving finger is looked at before the lifting one is counted down: no drag.
    touch().move(0, {130, 100}).release(1, {200, 200});
    // The drag goes on from where the second finger landed.
    touch().move(0, {140, 110});

    // The last move is measured from (200, 200): 140 - 200 = -60 and 110 - 200 = -90. The moves to
    // 120 and 130 leave no frame.
    EXPECT_EQ(frames(), portrait({unchanged, {-60, -90, 320, 480}}));
}

TEST_F(SizeViewInput, CancelledTouchesCountDownAndEndTheStretch) {
    touch().press(0, {100, 200}).press(1, {200, 240});
    // The event carries no points, so the count cannot be taken down point by point from it.
    QTouchEvent cancel(QEvent::TouchCancel, touchScreen());
    QCoreApplication::sendEvent(widget, &cancel);
    EXPECT_EQ(panel.controller().touchesActive, 0);
    EXPECT_EQ(panel.controller().pinchx, 0);
    EXPECT_EQ(panel.controller().pinchy, 0);
    // The platform's own end of those touches is no longer theirs to count.
    touch().release(0, {100, 200}).release(1, {200, 240});
    // Counting these two releases as well would take the number from 0 to -2.
    EXPECT_EQ(panel.controller().touchesActive, 0);
    touch().press(0, {50, 50});

    EXPECT_EQ(frames(), portrait({unchanged}));
}

// Requests to lay out again that reach the parents of the texts a drag changes.
class LayoutRequests : public QObject {
public:
    explicit LayoutRequests(std::vector<QObject*> parents) : parents_(std::move(parents)) {}
    // Installed on the application, this sees the events of its other objects too, hence the check
    // of watched. Returning false lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest &&
            std::find(parents_.begin(), parents_.end(), watched) != parents_.end()) {
            ++count;
        }
        return false;
    }
    int count = 0;

private:
    std::vector<QObject*> parents_;
};

TEST_F(SizeViewInput, ADragsTextsLayNothingOutAgain) {
    const auto* readout = panel.ui().sizeView->findChild<QLabel*>(QStringLiteral("frameReadout"));
    ASSERT_NE(readout, nullptr);
    touch().press(0, {100, 100});
    // Delivers layout requests the press has left pending, so that the count covers the moves
    // alone.
    QCoreApplication::processEvents();
    LayoutRequests requests(
        {panel.ui().modeLabel->parentWidget(), readout->parentWidget(), panel.ui().mainView});
    qApp->installEventFilter(&requests);
    for (int step = 1; step <= 8; ++step) {
        touch().move(0, {100 + step, 100});
        // Layout requests are posted events; without this they could still be queued when the
        // filter is removed.
        QCoreApplication::processEvents();
    }
    qApp->removeEventFilter(&requests);
    touch().release(0, {108, 100});

    EXPECT_EQ(panel.controller().modeLabel->text(), "Frame: {{8, 0}, {320, 480}}");
    EXPECT_EQ(readout->text().toStdString(), "{{8, 0}, {320, 480}}");
    EXPECT_EQ(requests.count, 0);
}

// done() hides the view and drops the finger still on it. The late release is not counted, or the
// final press would leave 0 instead of 1. The second drag begins anew: 60 - 50 = 10.
TEST_F(SizeViewInput, HidingUnderAFingerGivesItUp) {
    touch().press(0, {100, 100});
    panel.controller().done();
    EXPECT_EQ(panel.controller().touchesActive, 0);
    touch().release(0, {100, 100});
    panel.controller().size();
    touch().press(0, {50, 50});
    touch().move(0, {60, 50});

    EXPECT_EQ(frames(), portrait({unchanged, unchanged, {10, 0, 320, 480}}));
    EXPECT_EQ(panel.controller().touchesActive, 1);
}

TEST_F(SizeViewInput, DoneButtonTakesItsOwnTouch) {
    const QPoint onDone = widget->findChild<QPushButton*>("bDone")->geometry().center();
    touch().press(0, onDone);
    touch().release(0, onDone);

    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(panel.controller().touchesActive, 0);
    EXPECT_EQ(frames(), Frames{});
}

TEST_F(SizeViewInput, PaintsTheWhiteReferenceCircle) {
    const QImage image = widget->grab().toImage();
    auto white = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    };
    // The four points lie 125 from the centre at (160, 150). The centre and a point 90 out are not
    // white, so the circle is a line and not a disc.
    EXPECT_TRUE(white(285, 150));
    EXPECT_TRUE(white(160, 25));
    EXPECT_TRUE(white(35, 150));
    EXPECT_TRUE(white(160, 275));
    EXPECT_FALSE(white(160, 150));
    EXPECT_FALSE(white(250, 150));
}

TEST(SizeViewWithService, DragReachesTheReferenceService) {
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(KAVEX_SERVICE_BINARY)));
    test::ServiceProcess service;
    ASSERT_NE(service.port(), 0);
    QtPanel panel(service.port());
    panel.window()->resize(320, 480);
    panel.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    panel.link().readStatus();
    const CGRect start = panel.link().status.portraitFrame;
    panel.controller().size();

    SizeViewWidget* widget = panel.sizeViewWidget();
    QTest::touchEvent(widget, touchScreen()).press(0, {100, 100});
    QTest::touchEvent(widget, touchScreen()).move(0, {110, 95});
    QTest::touchEvent(widget, touchScreen()).release(0, {110, 95});

    // A link of its own asks the service again, so the answer cannot be the panel's own copy.
    ServiceLink query(service.port());
    query.readStatus();
    EXPECT_EQ(query.status.portraitFrame,
              (CGRect{start.x + 10, start.y - 5, start.width, start.height}));
}

// A drag at touch rate: the readout shows every frame at once, is repainted at most once per
// display frame with the last frame painted, and the view beneath is not repainted for it. The
// panel's mode label, covered by the view, is painted only once uncovered, with the last text.
TEST_F(SizeViewInput, ReadoutRepaintsByFrameOverAnUntouchedView) {
    QLabel* readout = panel.sizeViewWidget()->readout();
    QLabel* modeLabel = panel.ui().modeLabel;
    touch().press(0, {100, 100});
    // Whatever paint is due happens now, before the count starts.
    panel.window()->repaint();
    test::PaintRecorder recorder;
    for (QWidget* watched : std::initializer_list<QWidget*>{readout, widget, modeLabel}) {
        watched->installEventFilter(&recorder);
    }

    constexpr int steps = 48;  // a fifth of a second at 240 events a second
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= steps; ++i) {
        touch().move(0, {100 + i, 100});
        QTest::qWait(4);
        EXPECT_EQ(readout->text().toStdString(), "{{" + std::to_string(i) + ", 0}, {320, 480}}");
    }
    // Measured, because each wait may take longer than 4 ms and a longer burst allows more
    // repaints.
    const qint64 burst = clock.elapsed();
    const auto lastPainted = [&recorder](const QObject* object, const std::string& text) {
        // The count is checked first, since back() needs a non-empty list. The object's paint also
        // has to be the latest one of all those watched.
        return recorder.count(object) > 0 && recorder.painted.back().first == object &&
               recorder.painted.back().second.toStdString() == text;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lastPainted(readout, "{{" + std::to_string(steps) + ", 0}, {320, 480}}"); },
        3000));

    const std::size_t frames = test::displayFrames(*widget, burst);
    // The burst was timed before the wait for the last paint, so that paint may fall outside the
    // counted display frames.
    EXPECT_LE(recorder.count(readout), frames + 2) << "over " << burst << " ms";
    EXPECT_EQ(recorder.count(widget), 0u);
    ASSERT_GT(recorder.count(readout), 0u);
    EXPECT_EQ(recorder.painted.back().second.toStdString(),
              "{{" + std::to_string(steps) + ", 0}, {320, 480}}");
    EXPECT_EQ(recorder.count(modeLabel), 0u);
    touch().release(0, {100 + steps, 100});

    // Closing the view uncovers the mode label, whose first paint has to show the text of the last
    // move.
    panel.controller().done();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return lastPainted(modeLabel,
                               "Frame: {{" + std::to_string(steps) + ", 0}, {320, 480}}");
        },
        3000));
    ASSERT_GT(recorder.count(modeLabel), 0u);
    EXPECT_EQ(recorder.painted.back().second.toStdString(),
              "Frame: {{" + std::to_string(steps) + ", 0}, {320, 480}}");
}

}  // namespace
}  // namespace kavex::qt
