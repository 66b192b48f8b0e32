// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace kavex::qtcommon {

// The process's one connection to the session bus, made once on a thread of its own. A bus that
// accepts and never answers would hold whoever connects until libdbus gives up, so the main
// thread never connects: until the connection is up, what is sent is dropped, and whoever waits
// for it waits within a bound.
class SessionBus {
public:
    // How long quitting may wait for the connection, counted from its start; start-up waits as
    // long for the bus to take what it is asked.
    static constexpr std::chrono::milliseconds connectBound{500};

    // Starts connecting, once per process; later calls do nothing. With no name it is Qt's own
    // session connection, QDBusConnection::sessionBus(), which Qt's accessibility bridge shares;
    // with one, a connection of that name for this process alone.
    static void start(const QString& name = QString());
    // The connection; connected only once connected() says so.
    static QDBusConnection connection();
    // Sends a message when connected, otherwise drops it at once.
    static void send(const QDBusMessage& message);
    // The same, but first waits for the connection until connectBound after its start: for the
    // last message before the process ends.
    static void sendBeforeExit(const QDBusMessage& message);
    static bool connected();
    // Why the connection failed; empty while connecting or once connected.
    static QString errorString();
    // True once nothing of the bus can hold the process at its end: connected, failed or never
    // started. Otherwise the connecting thread is still inside libdbus, and the end of the
    // process would wait for it with the bus's own global objects.
    static bool settled();
    // Calls done on context's thread once the connect has come back, connected or not: queued,
    // also when it came back before. Not called once context has gone.
    static void whenSettled(QObject* context, std::function<void()> done);
    // What main returns. While the bus is not settled, the process ends here instead, with its
    // output flushed: everything of the program must be saved and gone by then.
    static int exitStatus(int status);
};

}  // namespace kavex::qtcommon
