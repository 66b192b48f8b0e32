// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// One-finger drag at 240 touch events a second through the real calibration widget, each event
// a full frame commit, against a loopback listener that reads the 17 bytes of each exchange.
// The floor is a bare widget that makes the same exchange for each event of the same stream and
// shows the frame in one plain label; beside it the same widget without the label and a bare
// socket client doing the same exchange at the same pace. The CPU column is the main thread's
// time per commit. Counters: p50_us and p99_us, from the touch event's delivery (or the
// client's start) to the moment the listener holds all 17 bytes.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <qtestsupport_gui.h>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTouchEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "BenchService.h"
#include "qt/QtPanel.h"
#include "qt/SizeViewWidget.h"
#include "tests/support/LoopbackService.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto eventPeriod = std::chrono::microseconds(1'000'000 / 240);
constexpr int eventsPerRun = 240 * 5;

// The stand-in service notes when each exchange has delivered its 17 bytes.
using FrameListener = kavex::test::LoopbackService;

// One touch point through the window system's path, as a touch screen delivers it.
void touch(QWidget* widget, const QPointingDevice* device, QEventPoint::State state, QPoint at) {
    const QPointF global = widget->mapToGlobal(QPointF(at));
    const QList<QEventPoint> points{
        QEventPoint(0, state, widget->window()->mapFromGlobal(global), global)};
    qt_handleTouchEventv2(widget->window()->windowHandle(), device, points);
    QCoreApplication::processEvents();
}

// Notes when each touch event reaches the widget.
class DeliveryClock : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::TouchUpdate) {
            delivered.push_back(Clock::now());
        }
        return false;
    }
    std::vector<Clock::time_point> delivered;
};

void reportLatency(benchmark::State& state, const std::vector<Clock::time_point>& starts,
                   FrameListener& listener, std::size_t firstExchange) {
    const std::vector<kavex::test::SeenFrame> held =
        listener.framesWhenArrived(firstExchange + starts.size());
    std::vector<double> micros;
    for (std::size_t i = 0; i < starts.size() && firstExchange + i < held.size(); ++i) {
        micros.push_back(
            std::chrono::duration<double, std::micro>(held[firstExchange + i].at - starts[i])
                .count());
    }
    if (micros.size() != starts.size()) {
        state.SkipWithError("the listener missed exchanges");
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// The measured drag, after the press: one move per iteration at the event pace, then the
// release; the latency counters count from each move's delivery to the widget.
void drag(benchmark::State& state, QWidget* widget, const QPointingDevice* device,
          FrameListener& listener) {
    DeliveryClock clock;
    clock.delivered.reserve(eventsPerRun);
    widget->installEventFilter(&clock);

    Clock::time_point next = Clock::now();
    int step = 0;
    for (auto _ : state) {
        next += eventPeriod;
        std::this_thread::sleep_until(next);
        // Back and forth, so that every commit moves the frame and changes the label.
        const QPoint at = (++step % 2 != 0) ? QPoint(110, 100) : QPoint(100, 100);
        touch(widget, device, QEventPoint::Updated, at);
    }
    widget->removeEventFilter(&clock);
    touch(widget, device, QEventPoint::Released, {100, 100});

    reportLatency(state, clock.delivered, listener, 1);
}

void BM_GestureCommit_Panel(benchmark::State& state) {
    FrameListener listener;
    kavex::qt::QtPanel panel(listener.port());
    panel.window()->resize(320, 480);
    panel.window()->show();
    panel.link().status.portraitFrame = {0, 0, 320, 480};
    panel.controller().size();
    kavex::qt::SizeViewWidget* widget = panel.sizeViewWidget();
    static QPointingDevice* device = QTest::createTouchDevice();
    QApplication::processEvents();

    touch(widget, device, QEventPoint::Pressed, {100, 100});
    if (listener.framesWhenArrived(1).empty()) {
        state.SkipWithError("no commit reached the listener");
        return;
    }
    drag(state, widget, device, listener);
}

// A bare widget that makes the same exchange for each touch event of the same stream, delivered
// the same way, dragging the frame as the panel does. With a label it is the floor: it also
// sets one plain QLabel's text to the frame, as the panel shows it, at every commit, and Qt
// lays out and paints that label as any label. Without one it is shown for comparison.
class BareTouchWidget : public QWidget {
public:
    BareTouchWidget(std::uint16_t port, bool withLabel) : port_(port) {
        setAttribute(Qt::WA_AcceptTouchEvents);
        if (withLabel) {
            label_ = new QLabel(this);
            label_->setGeometry(10, 400, 300, 40);
            label_->setWordWrap(true);
        }
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd: {
                const QPointF at = static_cast<QTouchEvent*>(event)->points().front().position();
                if (event->type() == QEvent::TouchBegin) {
                    last_ = at;
                }
                frame_.x += static_cast<float>(at.x() - last_.x());
                frame_.y += static_cast<float>(at.y() - last_.y());
                last_ = at;
                kavex::bench::bareFrameExchange(port_, false, frame_);
                if (label_ != nullptr) {
                    label_->setText(QString::fromStdString("Frame: " + kavex::rectText(frame_)));
                }
                return true;
            }
            default:
                return QWidget::event(event);
        }
    }

private:
    std::uint16_t port_;
    QLabel* label_ = nullptr;
    QPointF last_;
    kavex::CGRect frame_{0, 0, 320, 480};
};

void gestureOnBareWidget(benchmark::State& state, bool withLabel) {
    FrameListener listener;
    BareTouchWidget widget(listener.port(), withLabel);
    widget.resize(320, 480);
    widget.show();
    static QPointingDevice* device = QTest::createTouchDevice();
    QApplication::processEvents();

    touch(&widget, device, QEventPoint::Pressed, {100, 100});
    drag(state, &widget, device, listener);
}

void BM_GestureCommit_BareWidget(benchmark::State& state) {
    gestureOnBareWidget(state, false);
}

void BM_GestureCommit_BareLabel(benchmark::State& state) {
    gestureOnBareWidget(state, true);
}

// The floor: the same exchange written plainly, at the same pace, against the same listener.
void BM_GestureCommit_BareSocket(benchmark::State& state) {
    FrameListener listener;
    std::vector<Clock::time_point> starts;
    starts.reserve(eventsPerRun);

    Clock::time_point next = Clock::now();
    int step = 0;
    for (auto _ : state) {
        next += eventPeriod;
        std::this_thread::sleep_until(next);
        const float x = (++step % 2 != 0) ? 10.0f : 0.0f;
        starts.push_back(Clock::now());
        kavex::bench::bareFrameExchange(listener.port(), false, {x, 0, 320, 480});
    }

    reportLatency(state, starts, listener, 0);
}

BENCHMARK(BM_GestureCommit_Panel)->Iterations(eventsPerRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GestureCommit_BareSocket)->Iterations(eventsPerRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GestureCommit_BareWidget)->Iterations(eventsPerRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GestureCommit_BareLabel)->Iterations(eventsPerRun)->Unit(benchmark::kMicrosecond);

}  // namespace
