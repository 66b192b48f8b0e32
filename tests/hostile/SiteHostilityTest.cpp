// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A maker's site that misbehaves: the reminder download ends, the panel keeps serving its event
// loop, and the settings hold either nothing new or the whole reminder file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "qt/QtPlatform.h"
#include "qt/QtSettings.h"
#include "reminder/ReminderFile.h"
#include "tests/hostile/PanelRun.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/LoopbackSite.h"
#include "tests/support/ReminderText.h"

namespace kavex::hostile {
namespace {

using namespace std::chrono_literals;
using test::joined;

// A reminder file that asks for the alert, padded with empty fields to separators in all.
std::vector<std::string> paddedFile(std::size_t separators) {
    std::vector<std::string> fields{
        "x", "3", "Title", "Message", "Later", "Donate", "https://pay.test/x", "OK"};
    fields.resize(separators + 1);
    return fields;
}

enum class SiteMode {
    Stall,         // reads the request, never answers
    Flood,         // a 10 MB body
    NotFound,      // 404
    ServerError,   // 500
    Answer,        // 200 with the given body
    RedirectLoop,  // 301 between two addresses, for ever
};

// The reminder file's address answers as mode says; every other address is not found.
void script(test::LoopbackSite& site, SiteMode mode, const std::string& body) {
    using test::LoopbackSite;
    const std::string plain = "Content-Type: text/plain; charset=utf-8\r\n";
    const std::string notFound =
        LoopbackSite::response(404, plain, "<html><body>Not Found</body></html>\n");
    site.otherwise({notFound});
    switch (mode) {
        case SiteMode::Stall:
            site.answer("/nag.html", LoopbackSite::stall());
            break;
        case SiteMode::Flood:
            site.answer("/nag.html",
                        {LoopbackSite::response(200, plain, std::string(test::hugeBytes()))});
            break;
        case SiteMode::NotFound:
            site.answer("/nag.html", {notFound});
            break;
        case SiteMode::ServerError:
            site.answer("/nag.html", {LoopbackSite::response(
                                         500, plain, "<html><body>Server Error</body></html>\n")});
            break;
        case SiteMode::Answer:
            site.answer("/nag.html", {LoopbackSite::response(200, plain, body)});
            break;
        case SiteMode::RedirectLoop:
            site.answer("/nag.html", {LoopbackSite::redirect(301, site.base() + "/loop.html")});
            site.answer("/loop.html", {LoopbackSite::redirect(301, site.base() + "/nag.html")});
            break;
    }
}

enum class Outcome {
    NothingStored,
    WholeFileStored,
    NothingOrWholeFile,  // the fetch's size bound decides
};

struct SiteCase {
    const char* name;
    SiteMode mode;
    std::size_t separators;  // of the file the site answers with, if it answers
    Outcome outcome;
};

void PrintTo(const SiteCase& test, std::ostream* out) {
    *out << test.name;
}

class SiteHostility : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SiteHostility, DownloadEndsAndStoresNothingInvalid) {
    const SiteCase& param = GetParam();
    const std::vector<std::string> file = paddedFile(param.separators);
    test::LoopbackSite site;
    script(site, param.mode, joined(file));
    test::LoopbackService service;
    PanelRun run(service.port(), site.base());

    const auto longestGap = run.launchAndRun(1500ms);
    RecordProperty("longestGapMs", static_cast<int>(longestGap.count()));
    EXPECT_LT(longestGap, MainThreadBound);
    EXPECT_GE(site.requests().size(), 1u) << "the reminder download never asked the site";
    site.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return site.quiet(); }, 20000));
    EXPECT_TRUE(run.waitForDownloadEnd(5000ms));

    expectValidSettings(run.settingsFile());
    QTemporaryDir copies;
    qt::QtSettings stored(settingsCopy(run.settingsFile(), copies));
    const auto nagInfo = stored.arrayForKey("nagInfo");
    RecordProperty("requests", static_cast<int>(site.requests().size()));
    RecordProperty("storedFields", nagInfo ? static_cast<int>(nagInfo->size()) : -1);
    switch (param.outcome) {
        case Outcome::NothingStored:
            EXPECT_FALSE(nagInfo.has_value());
            break;
        case Outcome::WholeFileStored:
            ASSERT_TRUE(nagInfo.has_value());
            EXPECT_EQ(nagInfo->size(), file.size());
            EXPECT_TRUE(*nagInfo == file);
            EXPECT_EQ(stored.integerForKey("nag"), 3);
            break;
        case Outcome::NothingOrWholeFile:
            EXPECT_TRUE(!nagInfo || *nagInfo == file);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SiteHostility,
    ::testing::Values(
        SiteCase{"Stall", SiteMode::Stall, 7, Outcome::NothingStored},
        SiteCase{"TenMegabytes", SiteMode::Flood, 7, Outcome::NothingStored},
        SiteCase{"NotFound", SiteMode::NotFound, 7, Outcome::NothingStored},
        SiteCase{"ServerError", SiteMode::ServerError, 7, Outcome::NothingStored},
        SiteCase{"RedirectLoop", SiteMode::RedirectLoop, 7, Outcome::NothingStored},
        SiteCase{"NineThousandSeparators", SiteMode::Answer, 9000, Outcome::WholeFileStored},
        SiteCase{"TenThousandSeparators", SiteMode::Answer, 10000, Outcome::NothingOrWholeFile}),
    [](const auto& test) { return std::string(test.param.name); });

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
    qputenv("KAVEX_INFO_SITE_BASE", "http://127.0.0.1:1");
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
    std::set<QString> fds;
    for (const QString& fd :
         QDir(proc + "/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        fds.insert(fd);
    }
    std::set<QByteArray> environment;
    for (const QByteArray& entry : readAll(proc + "/environ").split('\0')) {
        if (!entry.isEmpty()) {
            environment.insert(entry);
        }
    }
    const QByteArray parent = readAll(proc + "/stat").split(' ').value(3);
    ::kill(pid, SIGTERM);

    EXPECT_EQ(fds, (std::set<QString>{"0", "1", "2"}));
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
