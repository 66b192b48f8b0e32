// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace kavex::test {

inline constexpr int DisplayBound = 8000;

// An Xvfb of its own with these screens ("WxHxD" each), on a display number it picks itself or
// on the one given (":N").
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QStringList& screens = {QStringLiteral("800x600x24")},
                            const QString& name = {}) {
        QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")};
        if (!name.isEmpty()) {
            arguments.prepend(name);
        }
        for (int i = 0; i < screens.size(); ++i) {
            arguments << QStringLiteral("-screen") << QString::number(i) << screens[i];
        }
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("Xvfb"), arguments);
        QDeadlineTimer deadline(DisplayBound);
        while (!process_.canReadLine() && process_.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
        const QByteArray number = process_.readLine().trimmed();
        if (!number.isEmpty()) {
            name_ = u':' + QString::fromLatin1(number);
        }
    }
    ~VirtualDisplay() { end(); }

    void end() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(DisplayBound);
        }
    }
    // ":N", or empty when Xvfb did not start.
    const QString& name() const { return name_; }
    qint64 pid() const { return process_.processId(); }

    // Runs an X client on this display; its standard output, or none when it failed.
    std::optional<QByteArray> run(const QString& program, const QStringList& arguments) const {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name_);
        client.setProcessEnvironment(environment);
        client.start(program, arguments);
        if (!client.waitForFinished(DisplayBound) || client.exitCode() != 0) {
            return std::nullopt;
        }
        return client.readAllStandardOutput();
    }

    // Waits for the process's first visible window and gives it the keyboard; false when none
    // showed.
    bool focusWindowOf(qint64 pid) const {
        const QByteArray window =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"),
                 QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)})
                .value_or(QByteArray())
                .split('\n')
                .value(0);
        if (window.isEmpty()) {
            return false;
        }
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
        return true;
    }

private:
    QProcess process_;
    QString name_;
};

}  // namespace kavex::test
