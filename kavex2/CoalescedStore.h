// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

#include "kavex2/ServiceState.h"

namespace kavex2 {

// Puts a burst of saves into one write: the last layout reaches the store within `delay` of
// its save, writes are at least `delay` apart, and whatever is pending is written by flush()
// and on destruction. Lives on the thread of the event loop that runs its timer.
class CoalescedStore : public QObject, public LayoutStore {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds delay{100};

    explicit CoalescedStore(LayoutStore& store, QObject* parent = nullptr);
    ~CoalescedStore() override;

    SavedLayout load() override { return store_.load(); }
    // Always true: the layout is kept for the write; the store reports a failed write.
    bool save(const Layout& layout) override;
    void flush();

private:
    LayoutStore& store_;
    std::optional<Layout> pending_;
    std::optional<std::chrono::steady_clock::time_point> lastWrite_;
    QTimer timer_;
};

}  // namespace kavex2
