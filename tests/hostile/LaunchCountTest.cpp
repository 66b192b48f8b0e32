// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Panels launched at the same moment on one settings file each count their launch.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "tests/hostile/PanelRun.h"

namespace kavex::hostile {
namespace {

TEST(LaunchCount, PanelsStartedAtOnceCountEveryLaunch) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KavexTuner.conf"));
    {
        // Donated: no launch downloads a reminder.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("run"), 100);
        settings.setValue(QStringLiteral("donated"), true);
    }
    constexpr int rounds = 3;
    constexpr int panels = 12;
    int expected = 100;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < panels; ++i) {
            auto& launch = launches.emplace_back(std::make_unique<QProcess>());
            launch->start(QStringLiteral(KAVEX_LAUNCH_COUNTER), {file});
        }
        for (auto& launch : launches) {
            ASSERT_TRUE(launch->waitForReadyRead(10000));
            ASSERT_EQ(launch->readLine().trimmed(), QByteArray("ready"));
        }
        for (auto& launch : launches) {
            launch->write("go\n");
            launch->closeWriteChannel();
        }
        std::vector<int> counted;
        for (auto& launch : launches) {
            ASSERT_TRUE(launch->waitForFinished(20000));
            EXPECT_EQ(launch->exitCode(), 0);
            counted.push_back(launch->readAll().trimmed().toInt());
        }
        expected += panels;
        // Each launch stored a different count, and together they make the whole count.
        std::sort(counted.begin(), counted.end());
        for (int i = 0; i < panels; ++i) {
            EXPECT_EQ(counted[static_cast<std::size_t>(i)], expected - panels + 1 + i);
        }
        QTemporaryDir copies;
        QSettings settings(settingsCopy(file, copies), QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("run")).toInt(), expected);
    }
}

}  // namespace
}  // namespace kavex::hostile
