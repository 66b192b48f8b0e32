// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A session bus that accepts connections and never answers holds neither the panel's buttons
// nor its end.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/Loopback.h"
#include "tests/support/StoppedBus.h"

namespace kavex::hostile {
namespace {

using test::StoppedBus;

QProcessEnvironment panelEnvironment(const StoppedBus& bus, const QTemporaryDir& home,
                                     const test::ClosedPort& nobody) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("KAVEX_SERVICE_PORT"), QString::number(nobody.port()));
    environment.insert(QStringLiteral("KAVEX_INFO_SITE_BASE"),
                       QString::fromStdString(nobody.url()));
    return environment;
}

// Ends the process with SIGTERM and gives how long it took to go, or -1 when it stayed.
qint64 terminate(QProcess& process) {
    QElapsedTimer ending;
    ending.start();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return ending.elapsed();
}

// The bus may be waited for 500 ms at the end; the rest is room for a loaded machine.
constexpr qint64 EndBoundMs = 2000;

TEST(StoppedSessionBus, ThePanelEndsOnSigtermWithinItsBound) {
    StoppedBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QTemporaryDir home;
    const test::ClosedPort nobody;
    QProcess panel;
    panel.setProcessEnvironment(panelEnvironment(bus, home, nobody));
    panel.setProcessChannelMode(QProcess::MergedChannels);
    panel.start(QStringLiteral(KAVEX_TUNER_BINARY), {});
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += panel.readAll();
            return output.contains("applicationDidFinishLaunching");
        },
        10000));
    // At once: the bus connection is still pending, the longest the end may wait for it.
    const qint64 took = terminate(panel);
    EXPECT_GE(took, 0) << "SIGTERM did not end the panel";
    EXPECT_LT(took, EndBoundMs);
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
}

TEST(StoppedSessionBus, AButtonPressDoesNotBlock) {
    StoppedBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QTemporaryDir home;
    const test::ClosedPort nobody;
    QProcess probe;
    probe.setProcessEnvironment(panelEnvironment(bus, home, nobody));
    probe.start(QStringLiteral(KAVEX_BUS_PROBE), {});
    ASSERT_TRUE(probe.waitForReadyRead(5000)) << "the presses never ended";
    bool ok = false;
    const qint64 longest = probe.readLine().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok);
    // A press makes no exchange of its own; this only shows that nothing waits on the bus.
    EXPECT_LT(longest, 300);
    const qint64 took = terminate(probe);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, EndBoundMs);
}

}  // namespace
}  // namespace kavex::hostile
