// A maker's site that misbehaves: the reminder download ends, the panel keeps serving its event
// loop, and the settings hold either nothing new or the whole reminder file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "platform/qt/QtSettings.h"
#include "reminder/ReminderFile.h"
#include "tests/hostile/HostilePeers.h"
#include "tests/hostile/PanelRun.h"

namespace kavex::hostile {
namespace {

using namespace std::chrono_literals;

// A reminder file that asks for the alert, padded with empty fields to separators in all.
std::vector<std::string> paddedFile(std::size_t separators) {
    std::vector<std::string> fields{
        "x", "3", "Title", "Message", "Later", "Donate", "https://pay.test/x", "OK"};
    fields.resize(separators + 1);
    return fields;
}

std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i == 0 ? "" : std::string(NagSeparator)) + fields[i];
    }
    return text;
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
    HostileSite site(param.mode, joined(file));
    HostileService service(ServiceMode::Answer, TunerStatus::initial());
    PanelRun run(service.port(), site.base());

    const auto longestGap = run.launchAndRun(1500ms);
    RecordProperty("longestGapMs", static_cast<int>(longestGap.count()));
    EXPECT_LT(longestGap, MainThreadBound);
    EXPECT_GE(site.requests(), 1) << "the reminder download never asked the site";
    site.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return site.quiet(); }, 20000));
    // The download's last steps, and the alert it may queue, happen on their own time.
    QTest::qWait(200);

    expectValidSettings(run.settingsFile());
    QTemporaryDir copies;
    qt::QtSettings stored(settingsCopy(run.settingsFile(), copies));
    const auto nagInfo = stored.arrayForKey("nagInfo");
    RecordProperty("requests", site.requests());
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
