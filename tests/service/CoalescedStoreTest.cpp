// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/CoalescedStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace kavex2 {
namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the real store and notes the time and layout of each write, so the tests can see
// what CoalescedStore passes on and when. One test saves in a fast burst and checks the number and
// spacing of the writes; the other checks that flush() and destruction write what is pending.
class RecordingStore : public LayoutStore {
public:
    SavedLayout load() override { return {}; }
    bool save(const Layout& layout) override {
        writes.push_back({Clock::now(), layout});
        return true;
    }
    struct Write {
        Clock::time_point at;
        Layout layout;
    };
    std::vector<Write> writes;
};

// Only the first x differs, which is enough to tell one save from another.
Layout numbered(int i) {
    return {{static_cast<float>(i), 0, 320, 480}, {0, 0, 480, 320}};
}

TEST(CoalescedStore, ABurstOfSavesBecomesAFewWritesOfTheLastLayout) {
    RecordingStore store;
    CoalescedStore saves(store);
    const auto start = Clock::now();
    int i = 0;
    while (Clock::now() - start < std::chrono::milliseconds(400)) {
        saves.save(numbered(++i));
        // Gives timed writes a chance to run while the burst is still going on.
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    // Taken before the wait below, so the limit covers the burst alone: 400 ms at a delay of 100
    // ms allows 4 + 2 = 6 writes.
    const auto burst = Clock::now() - start;
    QDeadlineTimer deadline(3000);
    while ((store.writes.empty() || !(store.writes.back().layout == numbered(i))) &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    ASSERT_FALSE(store.writes.empty());
    EXPECT_EQ(store.writes.back().layout, numbered(i));
    // At most ten a second: each write at least the delay after the one before.
    EXPECT_LE(store.writes.size(), static_cast<std::size_t>(burst / CoalescedStore::delay) + 2);
    for (std::size_t w = 1; w < store.writes.size(); ++w) {
        EXPECT_GE(store.writes[w].at - store.writes[w - 1].at,
                  CoalescedStore::delay - std::chrono::milliseconds(1));
    }
}

TEST(CoalescedStore, WhatIsPendingIsWrittenOnFlushAndOnDestruction) {
    RecordingStore store;
    {
        CoalescedStore saves(store);
        saves.save(numbered(1));
        saves.flush();
        ASSERT_EQ(store.writes.size(), 1u);
        EXPECT_EQ(store.writes.back().layout, numbered(1));
        // Layout 3 replaces the pending 2, and the end of the block writes it: two writes in all,
        // counting the flushed one.
        saves.save(numbered(2));
        saves.save(numbered(3));
    }
    ASSERT_EQ(store.writes.size(), 2u);
    EXPECT_EQ(store.writes.back().layout, numbered(3));
}

}  // namespace
}  // namespace kavex2
