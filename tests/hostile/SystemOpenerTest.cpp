// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What the panel hands a program it starts for an address: the standard descriptors and the
// user's own environment, nothing of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "qt/QtPlatform.h"
#include "tests/support/Loopback.h"

namespace kavex::hostile {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program the panel starts for an address gets none of the panel's descriptors (the web
// engine's sockets and shared memory among them) and none of its private variables.
TEST(SystemOpener, TheOpenerGetsOnlyStandardDescriptorsAndNoPrivateVariables) {
    QTemporaryDir stubs;
    ASSERT_TRUE(stubs.isValid());
    const QString dir = stubs.path();
    {
        QFile stub(dir + "/xdg-open");
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + dir.toUtf8() + "/address'\necho $$ > '" +
                   dir.toUtf8() + "/pid.part'\nmv '" + dir.toUtf8() + "/pid.part' '" +
                   dir.toUtf8() + "/pid'\nexec sleep 30\n");
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.toUtf8() + ":" + path);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process");
    const test::ClosedPort noSite;
    qputenv("KAVEX_INFO_SITE_BASE", QByteArray::fromStdString(noSite.url()));
    qputenv("KAVEX_OPENER_TEST_KEPT", "kept");
    // Descriptors anything in the panel may hold without close-on-exec.
    const int file = ::open("/dev/null", O_RDONLY);
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    qputenv("OPENER_TEST_KEPT", "kept");

    const std::string address = "https://example.com/page?a=1&b=$(touch%20x)";
    qt::QtPlatform platform;
    platform.openAddress(address);

    ::close(file);
    ::close(pair[0]);
    ::close(pair[1]);
    qputenv("PATH", path);
    for (const char* name : {"QTWEBENGINE_CHROMIUM_FLAGS", "KAVEX_INFO_SITE_BASE",
                             "KAVEX_OPENER_TEST_KEPT", "OPENER_TEST_KEPT"}) {
        qunsetenv(name);
    }

    // The stub has become sleep: what it holds now is what it was given.
    pid_t pid = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pid = readAll(dir + "/pid").trimmed().toInt();
            return pid > 0 &&
                   readAll(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == "sleep";
        },
        5000));
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    // Sleep opens files of its own for a moment as it starts; one it was given stays open.
    const std::set<QString> standard{"0", "1", "2"};
    std::set<QString> fds;
    const bool onlyStandard = QTest::qWaitFor(
        [&] {
            fds.clear();
            for (const QString& fd :
                 QDir(proc + "/fd")
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
                fds.insert(fd);
            }
            return fds == standard;
        },
        5000);
    std::set<QByteArray> environment;
    for (const QByteArray& entry : readAll(proc + "/environ").split('\0')) {
        if (!entry.isEmpty()) {
            environment.insert(entry);
        }
    }
    const QByteArray parent = readAll(proc + "/stat").split(' ').value(3);
    ::kill(pid, SIGTERM);

    EXPECT_TRUE(onlyStandard) << QStringList(fds.begin(), fds.end()).join(' ').toStdString();
    for (const QByteArray& entry : environment) {
        EXPECT_FALSE(entry.startsWith("QTWEBENGINE") || entry.startsWith("KAVEX_"))
            << entry.toStdString();
    }
    EXPECT_TRUE(environment.contains("OPENER_TEST_KEPT=kept"));
    EXPECT_TRUE(environment.contains("PATH=" + dir.toUtf8() + ":" + path));
    // Detached: the panel is not its parent, and the address arrived as one argument.
    EXPECT_NE(parent.toInt(), ::getpid());
    EXPECT_EQ(readAll(dir + "/address").toStdString(), address);
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("x")));
}

}  // namespace
}  // namespace kavex::hostile
