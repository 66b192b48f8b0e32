// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/CoalescedStore.h"

namespace kavex2 {

CoalescedStore::CoalescedStore(LayoutStore& store, QObject* parent)
    : QObject(parent), store_(store) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CoalescedStore::flush);
}

CoalescedStore::~CoalescedStore() {
    flush();
}

bool CoalescedStore::save(const Layout& layout) {
    pending_ = layout;
    if (!timer_.isActive()) {
        // The first save of a burst sets the write time; later ones only replace the layout.
        const auto now = std::chrono::steady_clock::now();
        const auto due = lastWrite_ ? std::max(now, *lastWrite_ + delay) : now;
        timer_.start(std::chrono::ceil<std::chrono::milliseconds>(due - now));
    }
    return true;
}

void CoalescedStore::flush() {
    timer_.stop();
    if (!pending_) {
        return;
    }
    const Layout layout = *pending_;
    pending_.reset();
    store_.save(layout);
    lastWrite_ = std::chrono::steady_clock::now();
}

}  // namespace kavex2
