// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>

#include "service/TunerStatus.h"

namespace kavex::test {

// The built kavex2-service on a free port, its stderr in a file. Without a --state-dir among the
// arguments it keeps its state in an empty folder of its own.
class ServiceProcess {
public:
    // childSetup runs in the child before the service is executed (limits and the like).
    explicit ServiceProcess(
        QStringList arguments = {},
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
        std::function<void()> childSetup = {});
    ~ServiceProcess();

    // False when the service did not print its listening line.
    bool started() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    QString standardError() const;
    // Polls standard error until it holds the text, for a few seconds at most.
    bool waitForStandardError(const QString& text) const;
    // SIGTERM; true when the service then ended by itself with status 0.
    bool stop();
    QProcess& process() { return process_; }

private:
    QTemporaryDir logDir_;
    QTemporaryDir stateDir_;
    QProcess process_;
    std::uint16_t port_ = 0;
};

// Client ends of the exchanges, each on its own connection, every wait bounded by a few seconds.
int connectTo(std::uint16_t port);
bool sendAll(int fd, const void* data, std::size_t size);
// What the service sends before it closes, at most 1000 bytes.
std::string receiveAll(int fd);
// True when the service closed the connection (not when the wait ran out).
bool closedByService(int fd);

// Command 0; false when the reply was not 308 bytes.
bool queryStatus(std::uint16_t port, TunerStatus& status);
void sendFrame(std::uint16_t port, bool landscape, const CGRect& frame);
// Polls the status until it satisfies the condition, for a few seconds at most.
bool waitForStatus(std::uint16_t port, const std::function<bool(const TunerStatus&)>& condition);

}  // namespace kavex::test
