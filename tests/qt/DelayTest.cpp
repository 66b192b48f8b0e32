// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel's delays on Qt's real timers: the first refresh, a hold's repeats, the refresh after
// the lift and after a press, each as long as it was asked for.
#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "qt/QtPanel.h"
#include "service/Command.h"
#include "tests/support/Loopback.h"

namespace kavex::qt {
namespace {

// The Qt platform with every delayed call watched by two timers of the same kind: one of 90 % of
// the delay started just before it, one of 150 % started just after it. Qt runs due timers in
// the order of their due times, so a call that keeps its delay runs between the two however late
// a loaded machine serves them all; no clock is read.
class WatchedPlatform : public QtPlatform {
public:
    struct Call {
        double seconds;
        int parent;                           // the call that asked for this one, or -1
        int early = -1, ran = -1, late = -1;  // when each happened, in the order of events
    };

    void after(double seconds, std::function<void()> fn) override {
        const int index = static_cast<int>(calls.size());
        calls.push_back({seconds, running_});
        mark(seconds * 0.9, index, &Call::early);
        QtPlatform::after(seconds, [this, index, fn = std::move(fn)] {
            calls[static_cast<std::size_t>(index)].ran = ++events_;
            const int outer = std::exchange(running_, index);
            fn();
            running_ = outer;
        });
        mark(seconds * 1.5, index, &Call::late);
    }

    // The calls asked for while fn runs outside any delayed call.
    std::vector<double> delaysDuring(const std::function<void()>& fn) {
        const std::size_t first = calls.size();
        fn();
        std::vector<double> delays;
        for (std::size_t i = first; i < calls.size(); ++i) {
            delays.push_back(calls[i].seconds);
        }
        return delays;
    }
    // The calls that a call's own run asked for, then theirs, and so on.
    std::vector<int> chainFrom(int index) const {
        std::vector<int> chain;
        for (int i = index + 1; i < static_cast<int>(calls.size()); ++i) {
            if (calls[static_cast<std::size_t>(i)].parent ==
                (chain.empty() ? index : chain.back())) {
                chain.push_back(i);
            }
        }
        return chain;
    }

    std::vector<Call> calls;

private:
    void mark(double seconds, int index, int Call::*when) {
        QTimer::singleShot(
            static_cast<int>(std::lround(seconds * 1000.0)), Qt::PreciseTimer, &marks_,
            [this, index, when] { calls[static_cast<std::size_t>(index)].*when = ++events_; });
    }

    QObject marks_;
    int events_ = 0;
    int running_ = -1;
};

int indexOf(const WatchedPlatform& platform, double seconds, std::size_t from) {
    for (std::size_t i = from; i < platform.calls.size(); ++i) {
        if (platform.calls[i].seconds == seconds && platform.calls[i].parent == -1) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST(Delays, EachRunsOnTheRealTimerAsLongAsAskedFor) {
    test::ClosedPort nobody;
    auto owned = std::make_unique<WatchedPlatform>();
    WatchedPlatform& platform = *owned;
    QtPanel panel(std::move(owned), nobody.port());
    const auto calls = [&platform] { return platform.calls.size(); };

    // Launch: the first refresh half a second later (the live refresh's own chain goes beside).
    panel.launch();
    const int firstRefresh = indexOf(platform, 0.5, 0);
    ASSERT_GE(firstRefresh, 0);
    panel.controller().defaults->setBool("9", true);  // Off's help has been seen

    // A hold: the first repeat after 1.0 s, then one every 0.1 s, until the lift.
    QtButton* left = panel.commandButton(TagLeft);
    ASSERT_NE(left, nullptr);
    std::size_t from = calls();
    EXPECT_EQ(platform.delaysDuring([&] { panel.controller().pressed(left); }),
              std::vector<double>{1.0});
    const int hold = static_cast<int>(from);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<int> chain = platform.chainFrom(hold);
            return chain.size() >= 3 && platform.calls[static_cast<std::size_t>(chain[2])].ran > 0;
        },
        20000));
    const std::vector<int> repeats = platform.chainFrom(hold);
    for (int repeat : repeats) {
        EXPECT_EQ(platform.calls[static_cast<std::size_t>(repeat)].seconds, 0.1);
    }

    // The lift: the refresh with the frame label a quarter of a second later.
    from = calls();
    EXPECT_EQ(platform.delaysDuring([&] { panel.controller().lifted(left); }),
              std::vector<double>{0.25});
    const int afterLift = static_cast<int>(from);

    // A mode button's press: its refresh half a second later.
    from = calls();
    EXPECT_EQ(
        platform.delaysDuring([&] { panel.controller().pressed(panel.commandButton(TagOff)); }),
        std::vector<double>{0.5});
    const int afterPress = static_cast<int>(from);

    std::vector<int> watched = {firstRefresh, hold, afterLift, afterPress};
    watched.insert(watched.end(), repeats.begin(), repeats.end());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(watched.begin(), watched.end(), [&](int i) {
                return platform.calls[static_cast<std::size_t>(i)].late > 0;
            });
        },
        20000));
    // Every call seen through, the live refresh's included: not before 90 % of its delay, and
    // before 150 % of it.
    int seen = 0;
    for (const WatchedPlatform::Call& call : platform.calls) {
        if (call.late < 0) {
            continue;
        }
        ++seen;
        SCOPED_TRACE(call.seconds);
        EXPECT_GT(call.ran, 0) << "not run within 150 % of its delay";
        EXPECT_GT(call.ran, call.early) << "run before 90 % of its delay";
        EXPECT_LT(call.ran, call.late);
    }
    EXPECT_GE(seen, static_cast<int>(watched.size()));
}

}  // namespace
}  // namespace kavex::qt
