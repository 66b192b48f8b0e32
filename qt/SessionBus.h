// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusMessage>
#include <chrono>

namespace kavex::qt {

// The panel's one connection to the session bus, made once on a thread of its own. A bus that
// accepts and never answers would hold whoever connects until libdbus gives up, so the main
// thread never connects: until the connection is up, what is sent is dropped.
class SessionBus {
public:
    // How long quitting may wait for the connection, counted from its start.
    static constexpr std::chrono::milliseconds connectBound{500};

    // Starts connecting, once per process; later calls do nothing.
    static void start();
    // Sends a signal when connected, otherwise drops it at once.
    static void send(const QDBusMessage& message);
    // The same, but first waits for the connection until connectBound after its start: for the
    // last message before the panel ends.
    static void sendBeforeExit(const QDBusMessage& message);
    static bool connected();
    // True once nothing of the bus can hold the process at its end: connected, failed or never
    // started. Otherwise the connecting thread is still inside libdbus, and the end of the
    // process would wait for it with the bus's own global objects.
    static bool settled();
};

}  // namespace kavex::qt
