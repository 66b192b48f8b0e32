// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <signal.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kavex::test {

// A private dbus-daemon, stopped with SIGSTOP once it listens: connections are accepted by the
// kernel and never answered. address() is empty when no dbus-daemon could be started.
class StoppedBus {
public:
    StoppedBus() {
        daemon_.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"),
             QStringLiteral("--print-address"),
             QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("bus"))});
        if (daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
            ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP);
        }
    }
    ~StoppedBus() {
        if (daemon_.processId() > 0) {
            ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT);
        }
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    StoppedBus(const StoppedBus&) = delete;
    StoppedBus& operator=(const StoppedBus&) = delete;

    QString address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

}  // namespace kavex::test
