// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What the panel writes on standard error: the launch line always, the trace of its titles and
// labels with KAVEX_TRACE=1 or when the user's Qt logging rules ask for it, each a bare line.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/support/Loopback.h"

namespace kavex::test {
namespace {

// Launches the panel binary once for each row of a table and judges it by its standard error
// alone. Each round builds an environment from the test's own, clears what could sway logging,
// adds the row's variables, waits for the panel to end by itself and then searches the collected
// lines. The rounds share no settings, since the configuration directory is new each time.
TEST(PanelLogging, TheTraceFollowsKavexTraceAndTheUsersRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> environment;
        bool traced;
    };
    const Case cases[] = {
        {"neither", {}, false},
        {"KAVEX_TRACE=1", {{"KAVEX_TRACE", "1"}}, true},
        {"KAVEX_TRACE=0", {{"KAVEX_TRACE", "0"}}, false},
        {"the user's rule", {{"QT_LOGGING_RULES", "kavex.tuner.trace.debug=true"}}, true},
        {"the user's rule wins over KAVEX_TRACE",
         {{"KAVEX_TRACE", "1"}, {"QT_LOGGING_RULES", "kavex.tuner.trace.debug=false"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir config;
        ClosedPort closed;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Cleared before the row's own variables go in: the other way round, this loop would erase
        // them. Left in place, a value from the shell running the tests could turn the trace on in
        // the "neither" row or change the form of the lines.
        for (const char* name :
             {"KAVEX_TRACE", "QT_LOGGING_RULES", "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN"}) {
            env.remove(QLatin1String(name));
        }
        for (const auto& [name, value] : c.environment) {
            env.insert(QLatin1String(name), QLatin1String(value));
        }
        // Qt also looks for logging rules in a file under this directory, so an empty one keeps
        // the user's own rules out.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KAVEX_SERVICE_PORT"), QString::number(closed.port()));
        env.insert(QStringLiteral("KAVEX_INFO_SITE_BASE"), QString::fromStdString(closed.url()));
        env.insert(QStringLiteral("KAVEX_EXIT_AFTER_SHOWN"), QStringLiteral("1"));
        QProcess panel;
        panel.setProcessEnvironment(env);
        panel.start(QStringLiteral(KAVEX_TUNER_BINARY), {});
        ASSERT_TRUE(panel.waitForFinished(60000));
        const QStringList lines =
            QString::fromUtf8(panel.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        const std::string all = lines.join(u'\n').toStdString();
        // Compares whole lines, so a launch line with anything before or after it counts as 0.
        EXPECT_EQ(lines.count(QStringLiteral("KavexTuner applicationDidFinishLaunching")), 1)
            << all;
        const auto startsWith = [&lines](const char* start) {
            return std::any_of(lines.begin(), lines.end(), [start](const QString& line) {
                return line.startsWith(QLatin1String(start));
            });
        };
        // Checked both ways: an untraced row fails if the label line does appear.
        EXPECT_EQ(startsWith("kavex-tuner: label versionLabel v"), c.traced) << all;
        // Bare lines: no category of Qt's in front of them.
        EXPECT_FALSE(startsWith("kavex.tuner")) << all;
    }
}

}  // namespace
}  // namespace kavex::test
