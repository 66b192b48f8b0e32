// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qtcommon/SessionBus.h"

#include <QDBusError>
#include <QMetaObject>
#include <QPointer>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace kavex::qtcommon {

namespace {

// Moves forward only: start() leaves Idle, and the connecting thread sets Connected or Failed,
// which is final.
enum class Phase { Idle, Connecting, Connected, Failed };

struct Waiter {
    // Turns null when the object is destroyed; runWaiters() then drops the callback.
    QPointer<QObject> context;
    std::function<void()> done;
};

// Shared with the connecting thread, which may outlive every object of the program; never freed.
struct BusState {
    std::mutex lock;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
    std::chrono::steady_clock::time_point started;
    QString name;
    QString error;
    // Lives on the thread that started the connect, which runs the waiters.
    QObject* home = nullptr;
    std::vector<Waiter> waiters;
};

BusState& state() {
    // Left on the heap because a static object would be destroyed at exit while the detached
    // thread may still use its lock.
    static auto* shared = new BusState;
    return *shared;
}

QDBusConnection connectionNamed(const QString& name) {
    // Call this only once the phase is Connected: sessionBus() connects on first use, while the
    // named form just looks up the connection the thread has made.
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

// On the home thread, once the connect has come back.
void runWaiters() {
    BusState& s = state();
    std::vector<Waiter> waiters;
    {
        std::lock_guard guard(s.lock);
        // The phase has left Connecting by now, so whenSettled() adds nothing more to the list and
        // one swap takes every waiter.
        waiters.swap(s.waiters);
    }
    for (Waiter& waiter : waiters) {
        if (waiter.context) {
            QMetaObject::invokeMethod(waiter.context, std::move(waiter.done), Qt::QueuedConnection);
        }
    }
}

}  // namespace

void SessionBus::start(const QString& name) {
    BusState& s = state();
    {
        std::lock_guard guard(s.lock);
        if (s.phase != Phase::Idle) {
            return;
        }
        s.phase = Phase::Connecting;
        s.started = std::chrono::steady_clock::now();
        s.name = name;
        // Created here and not on the new thread, so that runWaiters() is queued to the event loop
        // of start()'s caller.
        s.home = new QObject;
    }
    std::thread([&s, name] {
        const QDBusConnection bus =
            name.isEmpty() ? QDBusConnection::sessionBus()
                           : QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        const bool up = bus.isConnected();
        {
            std::lock_guard guard(s.lock);
            s.phase = up ? Phase::Connected : Phase::Failed;
            if (!up) {
                s.error = bus.lastError().message();
            }
            QMetaObject::invokeMethod(s.home, runWaiters, Qt::QueuedConnection);
        }
        s.changed.notify_all();
    }).detach();
}

QDBusConnection SessionBus::connection() {
    BusState& s = state();
    // Until then the caller gets a connection with an empty name, which is not connected, so a
    // send through it fails at once.
    std::lock_guard guard(s.lock);
    // Asked before, Qt's own connection would connect on the caller's thread.
    return s.phase == Phase::Connected ? connectionNamed(s.name) : QDBusConnection(QString());
}

void SessionBus::send(const QDBusMessage& message) {
    connection().send(message);
}

void SessionBus::sendBeforeExit(const QDBusMessage& message) {
    BusState& s = state();
    std::unique_lock guard(s.lock);
    // The bound runs from the start: called 200 ms after it, this waits at most 300 ms, and later
    // than 500 ms not at all. If start() never ran, the phase is Idle and the wait ends
    // immediately.
    s.changed.wait_until(guard, s.started + connectBound,
                         [&s] { return s.phase != Phase::Connecting; });
    if (s.phase != Phase::Connected) {
        return;
    }
    const QString name = s.name;
    guard.unlock();
    connectionNamed(name).send(message);
}

bool SessionBus::connected() {
    BusState& s = state();
    std::lock_guard guard(s.lock);
    return s.phase == Phase::Connected;
}

QString SessionBus::errorString() {
    BusState& s = state();
    std::lock_guard guard(s.lock);
    return s.error;
}

bool SessionBus::settled() {
    BusState& s = state();
    std::lock_guard guard(s.lock);
    return s.phase != Phase::Connecting;
}

void SessionBus::whenSettled(QObject* context, std::function<void()> done) {
    BusState& s = state();
    std::lock_guard guard(s.lock);
    // Checked under the lock the thread holds to set the phase, so a callback is either listed
    // before runWaiters() takes the list or queued here. Idle also counts as settled.
    if (s.phase == Phase::Connecting) {
        s.waiters.push_back({context, std::move(done)});
    } else {
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    }
}

int SessionBus::exitStatus(int status) {
    if (!settled()) {
        // _Exit skips static destructors and exit handlers, and need not flush the streams, hence
        // the flush by hand.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace kavex::qtcommon
