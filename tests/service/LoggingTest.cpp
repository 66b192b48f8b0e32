// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What the service writes on standard error: --verbose and KAVEX2_VERBOSE=1 show every exchange
// and command, the user's Qt logging rules turn one part on or off, and the lines stay bare.
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/support/PostCommand.h"
#include "tests/support/ServiceProcess.h"

namespace kavex2::test {
namespace {

using namespace kavex::test;

using kavex::TunerStatus;

// A frame command and a trace toggle by notification, until the status shows both done; then the
// service is stopped, so that its standard error is whole.
QStringList linesOfARun(const QStringList& arguments, const QProcessEnvironment& environment) {
    ServiceProcess service(arguments, environment);
    EXPECT_TRUE(service.started()) << service.standardError().toStdString();
    if (!service.started()) {
        return {};
    }
    sendFrame(service.port(), false, {1, 2, 3, 4});
    postCommand(13);
    EXPECT_TRUE(waitForStatus(service.port(), [](const TunerStatus& s) {
        return s.trace == 1 && s.portraitFrame == kavex::CGRect{1, 2, 3, 4};
    }));
    EXPECT_TRUE(service.stop());
    return service.standardError().split(u'\n', Qt::SkipEmptyParts);
}

// The environment of the tests, without the user's own choices of what Qt logs.
QProcessEnvironment cleanEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_LOGGING_RULES", "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN", "KAVEX2_VERBOSE"}) {
        environment.remove(QLatin1String(name));
    }
    return environment;
}

bool hasLineStarting(const QStringList& lines, const QString& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return line.startsWith(start); });
}

const QString FrameLine = QStringLiteral("kavex2-service: portrait frame {{1, 2}, {3, 4}}");
const QString StatusLine = QStringLiteral("kavex2-service: status (308 bytes sent) on=1 ");
const QString NotificationLine =
    QStringLiteral("kavex2-service: notification com.kavex.position.13");
const QString CommandLine = QStringLiteral("kavex2-service: command 13 (trace)");

TEST(ServiceLogging, VerboseAndTheUsersRulesChooseWhatIsWritten) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    struct Case {
        const char* what;
        QStringList arguments;
        std::vector<std::pair<const char*, const char*>> environment;
        bool exchanges;  // the frame and status lines
        bool commands;   // the notification and command lines
    };
    const QString verbose = QStringLiteral("--verbose");
    const Case cases[] = {
        {"neither", {}, {}, false, false},
        {"--verbose", {verbose}, {}, true, true},
        {"KAVEX2_VERBOSE=1", {}, {{"KAVEX2_VERBOSE", "1"}}, true, true},
        {"the user's rule turns the exchanges on",
         {},
         {{"QT_LOGGING_RULES", "kavex2.server.debug=true"}},
         true,
         false},
        {"the user's rule turns the commands on",
         {},
         {{"QT_LOGGING_RULES", "kavex2.bus.debug=true"}},
         false,
         true},
        {"the user's rule wins over --verbose",
         {verbose},
         {{"QT_LOGGING_RULES", "kavex2.bus.debug=false"}},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment environment = cleanEnvironment();
        for (const auto& [name, value] : c.environment) {
            environment.insert(QLatin1String(name), QLatin1String(value));
        }
        const QStringList lines = linesOfARun(c.arguments, environment);
        const std::string all = lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.contains(FrameLine), c.exchanges) << all;
        EXPECT_EQ(hasLineStarting(lines, StatusLine), c.exchanges) << all;
        EXPECT_EQ(lines.contains(NotificationLine), c.commands) << all;
        EXPECT_EQ(lines.contains(CommandLine), c.commands) << all;
        // Bare lines: no category of Qt's in front of them.
        EXPECT_FALSE(hasLineStarting(lines, QStringLiteral("kavex2."))) << all;
    }
}

// The user's QT_MESSAGE_PATTERN shapes the service's lines as any Qt program's.
TEST(ServiceLogging, TheUsersMessagePatternHoldsForTheServicesLines) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    QProcessEnvironment environment = cleanEnvironment();
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                       QStringLiteral("%{category}|%{message}"));
    const QStringList lines = linesOfARun({QStringLiteral("--verbose")}, environment);
    const std::string all = lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("kavex2.server|") + FrameLine)) << all;
    EXPECT_TRUE(lines.contains(QStringLiteral("kavex2.bus|") + CommandLine)) << all;
}

}  // namespace
}  // namespace kavex2::test
