// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel as a screen reader meets it over AT-SPI, on a real X server with the accessibility
// bus: the mode buttons read as checked or not checked, the focus at the start is a named
// control's, and once the information page has gone one object alone has the focus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "tests/support/Loopback.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/VirtualDisplay.h"

namespace kavex::test {
namespace {

constexpr int Bound = 10000;
const QString Python = QStringLiteral("/usr/bin/python3");
const QString BusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

void end(QProcess* process) {
    process->terminate();
    if (!process->waitForFinished(Bound)) {
        process->kill();
        process->waitForFinished(Bound);
    }
}

bool pyatspiFound() {
    QProcess probe;
    probe.start(Python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    return probe.waitForFinished(Bound) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

TEST(ScreenReader, ModeButtonsReadAsCheckedOrNotAndTheFocusIsOneNamedControl) {
    if (!QDBusConnection::sessionBus().isConnected() || !QFileInfo::exists(BusLauncher) ||
        !pyatspiFound()) {
        GTEST_SKIP() << "no session bus, accessibility bus or pyatspi";
    }
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());

    QProcess bus;
    const std::unique_ptr<QProcess, void (*)(QProcess*)> endBus(&bus, end);
    bus.setProcessEnvironment(environment);
    bus.setStandardErrorFile(QProcess::nullDevice());
    bus.start(BusLauncher, {QStringLiteral("--launch-immediately")});
    ASSERT_TRUE(bus.waitForStarted(Bound));

    // The reference service starts with Kavex on.
    ServiceProcess service;
    ASSERT_TRUE(service.started()) << qPrintable(service.standardError());

    const ClosedPort noSite;
    QTemporaryDir config;
    QProcess panel;
    const std::unique_ptr<QProcess, void (*)(QProcess*)> endPanel(&panel, end);
    QProcessEnvironment panelEnvironment = environment;
    panelEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    panelEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                            QStringLiteral("1"));
    panelEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    panelEnvironment.insert(QStringLiteral("KAVEX_SERVICE_PORT"), QString::number(service.port()));
    // The page fails to load: the failure text with its Back.
    panelEnvironment.insert(QStringLiteral("KAVEX_INFO_SITE_BASE"),
                            QString::fromStdString(noSite.url()));
    panel.setProcessEnvironment(panelEnvironment);
    panel.setStandardErrorFile(QProcess::nullDevice());
    panel.start(QStringLiteral(KAVEX_TUNER_BINARY), {});
    ASSERT_TRUE(panel.waitForStarted(Bound));
    ASSERT_TRUE(display.focusWindowOf(panel.processId())) << "the panel's window did not show";

    QProcess reader;
    reader.setProcessEnvironment(environment);
    reader.start(Python, {QStringLiteral(KAVEX_SOURCE_DIR "/tests/e2e/accessible_states.py")});
    ASSERT_TRUE(reader.waitForFinished(3 * Bound));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QList<QByteArray> found = reader.readAllStandardOutput().trimmed().split('\n');

    int modeButtons = 0;
    QList<QByteArray> focused, closed, announced;
    for (const QByteArray& line : found) {
        const QList<QByteArray> fields = line.split('|');
        if (fields.value(0) == "start") {
            ASSERT_EQ(fields.size(), 5) << line.toStdString();
            modeButtons += fields[1] == "check box" ? 1 : 0;
            if (fields[4] == "1") {
                focused << line;
            }
        } else if (fields.value(0) == "closed") {
            closed << line;
        } else if (fields.value(0) == "announced") {
            announced << line;
        }
    }
    const std::string all = found.join('\n').toStdString();
    EXPECT_EQ(modeButtons, 11) << all;
    // A check box is checkable by its role: a screen reader says "not checked" for Off.
    EXPECT_TRUE(found.contains("start|check box|Off|0|0")) << all;
    EXPECT_TRUE(found.contains("start|check box|On|1|0")) << all;
    EXPECT_EQ(focused, QList<QByteArray>{"start|push button|Narrower|0|1"}) << all;
    // The page has gone: one object has the focus, the Info that opened it, and it was said so.
    EXPECT_EQ(closed, QList<QByteArray>{"closed|push button|Info"}) << all;
    EXPECT_TRUE(announced.contains("announced|push button|Info")) << all;
}

}  // namespace
}  // namespace kavex::test
