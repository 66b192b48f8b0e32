// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A maker's site that misbehaves: the reminder download ends, the panel keeps serving its event
// loop, and the settings hold either nothing new or the whole reminder file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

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

}  // namespace
}  // namespace kavex::hostile
