// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/SessionBus.h"

#include <QDBusConnection>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kavex::qt {

namespace {

// Connects to the session bus on a detached thread and lets callers send once that has succeeded.
// The phase goes from Idle to Connecting in start(), then once to Connected or Failed on the
// thread, with every read and change made under the shared lock. Senders find the connection by
// its name, so no connection object is passed between threads.
enum class Phase { Idle, Connecting, Connected, Failed };

// Shared with the connecting thread, which may outlive every object of the panel; never freed.
struct BusState {
    std::mutex lock;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
    std::chrono::steady_clock::time_point started;
};

BusState& state() {
    static auto* shared = new BusState;
    return *shared;
}

const QString ConnectionName = QStringLiteral("kavex-tuner-session");

void sendOn(const QDBusMessage& message) {
    QDBusConnection(ConnectionName).send(message);
}

}  // namespace

void SessionBus::start() {
    BusState& s = state();
    {
        std::lock_guard guard(s.lock);
        if (s.phase != Phase::Idle) {
            return;
        }
        s.phase = Phase::Connecting;
        s.started = std::chrono::steady_clock::now();
    }
    std::thread([&s] {
        // Connecting runs outside the lock, so send() and connected() do not wait for a slow bus.
        const bool up = QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName)
                            .isConnected();
        {
            std::lock_guard guard(s.lock);
            s.phase = up ? Phase::Connected : Phase::Failed;
        }
        s.changed.notify_all();
    }).detach();
}

void SessionBus::send(const QDBusMessage& message) {
    if (connected()) {
        sendOn(message);
    }
}

void SessionBus::sendBeforeExit(const QDBusMessage& message) {
    BusState& s = state();
    std::unique_lock guard(s.lock);
    // The deadline counts from the start: called 300 ms after it, this waits at most 200 ms more.
    // In phase Idle the predicate holds at once, so the unset start time does not matter.
    s.changed.wait_until(guard, s.started + connectBound,
                         [&s] { return s.phase != Phase::Connecting; });
    if (s.phase != Phase::Connected) {
        return;
    }
    guard.unlock();
    sendOn(message);
}

bool SessionBus::connected() {
    BusState& s = state();
    std::lock_guard guard(s.lock);
    return s.phase == Phase::Connected;
}

bool SessionBus::settled() {
    BusState& s = state();
    std::lock_guard guard(s.lock);
    return s.phase != Phase::Connecting;
}

}  // namespace kavex::qt
