// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel's binary on the one banned device: it ends with status 1 and counts no launch.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include "tests/support/Loopback.h"

namespace kavex::test {
namespace {

// This machine's identifier as the panel reads it: the SHA-1 of the machine id, in hex.
QString thisDevice() {
    return QString::fromLatin1(
        QCryptographicHash::hash(QSysInfo::machineUniqueId(), QCryptographicHash::Sha1).toHex());
}

TEST(BannedDevice, TheBinaryExitsWithStatusOneAndCountsNoLaunch) {
    const QString device = thisDevice();
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(device).hasMatch())
        << device.toStdString();
    QString other = device;
    other[39] = other[39] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');

    struct Case {
        const char* what;
        QString banned;
        bool exits;
    };
    const Case cases[] = {
        {"this device", device, true},
        // Compared as text: the same digits in upper case name no device.
        {"upper case", device.toUpper(), false},
        {"another device", other, false},
        {"none", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir config;
        const QString file = config.filePath(QStringLiteral("Kavex/KavexTuner.conf"));
        {
            // Donated: no launch downloads a reminder.
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("run"), 7);
            settings.setValue(QStringLiteral("donated"), true);
        }
        QFile before(file);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray stored = before.readAll();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAVEX_BANNED_DEVICE_IDENTIFIER"), c.banned);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const ClosedPort nobody;
        env.insert(QStringLiteral("KAVEX_SERVICE_PORT"), QString::number(nobody.port()));
        env.insert(QStringLiteral("KAVEX_INFO_SITE_BASE"), QString::fromStdString(nobody.url()));
        // A panel that may run quits once its window is shown.
        env.insert(QStringLiteral("KAVEX_EXIT_AFTER_SHOWN"), QStringLiteral("1"));
        QProcess panel;
        panel.setProcessEnvironment(env);
        panel.start(QStringLiteral(KAVEX_TUNER_BINARY), {});
        ASSERT_TRUE(panel.waitForFinished(60000));
        const QByteArray out = panel.readAllStandardOutput();
        const QByteArray err = panel.readAllStandardError();
        EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(panel.exitCode(), c.exits ? 1 : 0) << err.toStdString();
        EXPECT_TRUE(err.contains("KavexTuner applicationDidFinishLaunching\n"));

        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        if (c.exits) {
            EXPECT_EQ(after.readAll(), stored) << "the banned launch wrote its settings";
            EXPECT_EQ(out, QByteArray());
        } else {
            EXPECT_EQ(out, QByteArray("shown\n"));
            // Read from a copy: this process's settings objects keep what they knew of the file.
            const QString copy = config.filePath(QStringLiteral("after.conf"));
            ASSERT_TRUE(QFile::copy(file, copy));
            QSettings settings(copy, QSettings::IniFormat);
            EXPECT_EQ(settings.value(QStringLiteral("run")).toInt(), 8);
        }
    }
}

}  // namespace
}  // namespace kavex::test
