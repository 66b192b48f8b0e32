// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "qt/TextFetch.h"
#include "tests/support/LoopbackSite.h"

namespace kavex::qt {
namespace {

using test::LoopbackSite;
using namespace std::chrono_literals;

// Fetches on a thread of its own, as the panel's download does (its QThread path is covered by
// the reminder's thread test). The watchdog only keeps a broken fetch from hanging the test;
// nothing here depends on how long a fetch takes.
std::optional<std::string> fetchOnWorker(const std::string& address,
                                         std::chrono::milliseconds limit = FetchTimeLimit) {
    // Handed over through an atomic flag: an order the thread sanitizer sees whichever
    // libraries it ignores.
    std::atomic<bool> done{false};
    std::optional<std::string> result;
    std::thread thread([&] {
        result = fetchText(address, limit);
        done.store(true, std::memory_order_release);
    });
    const auto watchdog = std::chrono::steady_clock::now() + 30s;
    while (!done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < watchdog) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(done.load(std::memory_order_acquire)) << "fetch did not end: " << address;
    thread.join();
    return result;
}

std::string ok(const std::string& body, const std::string& contentType = "text/html") {
    return LoopbackSite::response(200, "Content-Type: " + contentType + "\r\n", body);
}

TEST(TextFetch, AnswersGiveTheirTextOrNone) {
    LoopbackSite server;
    ASSERT_NE(server.port(), 0);
    const std::string base = server.base();
    const std::string file = " x__NAG__ 5 \r\n__NAG____NAG__caf\xc3\xa9\n";
    const std::string limit(FetchSizeLimit, 'a');

    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"a good file, kept byte for byte", ok(file), file},
        {"no charset is UTF-8", ok(file, "text/plain"), file},
        {"an empty body", ok(""), std::string()},
        {"exactly the size limit", ok(limit), limit},
        {"one byte over the size limit", ok(limit + "a"), std::nullopt},
        {"latin-1 named", ok("caf\xe9", "text/html; charset=iso-8859-1"), "caf\xc3\xa9"},
        {"quoted upper-case charset", ok("caf\xe9", "text/plain;Charset=\"ISO-8859-1\""),
         "caf\xc3\xa9"},
        {"windows-1252 named", ok("\x80 5", "text/plain; charset=windows-1252"), "\xe2\x82\xac 5"},
        {"unknown charset reads as UTF-8", ok("caf\xc3\xa9", "text/plain; charset=x-kavex"),
         "caf\xc3\xa9"},
        {"invalid UTF-8", ok("ab\xff__NAG__c"), std::nullopt},
        {"UTF-8 cut short at the end", ok("ab\xc3"), std::nullopt},
        {"404", LoopbackSite::response(404, "", "a__NAG__b__NAG__c"), std::nullopt},
        {"500", LoopbackSite::response(500, "", "a__NAG__b"), std::nullopt},
        {"redirected within the site", LoopbackSite::redirect(302, "/final"), "final"},
        {"redirected to a full address", LoopbackSite::redirect(301, base + "/final"), "final"},
        {"five redirects", LoopbackSite::redirect(302, "/hop1"), "final"},
        {"six redirects", LoopbackSite::redirect(302, "/hop0"), std::nullopt},
        {"redirected to a file", LoopbackSite::redirect(302, "file:///etc/hostname"), std::nullopt},
        {"redirected to ftp", LoopbackSite::redirect(302, "ftp://127.0.0.1/nag.html"),
         std::nullopt},
    };
    server.answer("/final", {ok("final")});
    for (int hop = 0; hop < 5; ++hop) {
        const std::string next = hop == 4 ? "/final" : "/hop" + std::to_string(hop + 1);
        server.answer("/hop" + std::to_string(hop), {LoopbackSite::redirect(302, next)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/nag.html", {c.bytes});
        EXPECT_EQ(fetchOnWorker(base + "/nag.html"), c.text);
    }
}

TEST(TextFetch, OnlyWebAddressesThatAnswerAreFetched) {
    LoopbackSite closed;
    const std::string refused = closed.base() + "/nag.html";
    closed.stop();
    for (const std::string& address :
         {refused, std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/nag.html"),
          std::string("not an address"), std::string()}) {
        EXPECT_EQ(fetchOnWorker(address), std::nullopt) << address;
    }
}

TEST(TextFetch, AnAnswerThatStallsCountsAsNoTextAfterTheTimeLimit) {
    LoopbackSite server;
    server.answer("/headers-only", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", true});
    server.answer("/part-of-the-body",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst__NAG__", true});
    server.answer("/nothing", {"", true});
    for (const char* path : {"/headers-only", "/part-of-the-body", "/nothing"}) {
        EXPECT_EQ(fetchOnWorker(server.base() + path, 200ms), std::nullopt) << path;
    }
}

// The build's fetch plugin, beside the built panel.
QString builtFetchPlugin() {
    return QFileInfo(QStringLiteral(KAVEX_TUNER_BINARY)).dir().filePath("plugins/kavex-fetch.so");
}

// Fetches a page with KAVEX_PLUGIN_DIR naming a folder of its own, which holds a copy of the
// plugin or nothing, and exits 0 when the page's text came. The plugin is loaded once per
// process, so each case runs in a process of its own.
[[noreturn]] void fetchWithPluginDir(bool holdingThePlugin) {
    int status = 2;
    {
        LoopbackSite server;
        server.answer("/nag.html", {ok("nag")});
        QTemporaryDir dir;
        if (!holdingThePlugin ||
            QFile::copy(builtFetchPlugin(), dir.filePath(QStringLiteral("kavex-fetch.so")))) {
            qputenv("KAVEX_PLUGIN_DIR", dir.path().toUtf8());
            status = fetchOnWorker(server.base() + "/nag.html") == "nag" ? 0 : 1;
        }
    }
    // Without the process's clean-up, which the test's application and the loaded network
    // stack do not survive.
    std::fflush(nullptr);
    std::_Exit(status);
}

TEST(TextFetchDeathTest, ThePluginComesFromKavexPluginDirAlone) {
    ASSERT_TRUE(QFileInfo::exists(builtFetchPlugin()));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fetchWithPluginDir(true), testing::ExitedWithCode(0), "");
    // Only the chosen folder is looked in, though the build's plugin lies where it is found.
    EXPECT_EXIT(fetchWithPluginDir(false), testing::ExitedWithCode(1),
                "no fetch plugin loaded, downloads fail; looked for [^;]*/kavex-fetch\\.so: "
                "[^;]*$");
}

TEST(TextFetch, ABodyOverTheSizeLimitIsRefusedAsSoonAsItShows) {
    // No length announced and the connection held open: only counting the bytes ends this
    // fetch before the generous time limit.
    LoopbackSite server;
    server.answer("/nag.html",
                  {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" +
                       std::string(static_cast<std::size_t>(FetchSizeLimit) + 4096, 'a'),
                   true});
    EXPECT_EQ(fetchOnWorker(server.base() + "/nag.html", 60s), std::nullopt);
}

}  // namespace
}  // namespace kavex::qt
