// A service that misbehaves in every way a socket allows: the panel keeps serving its event
// loop, and the first exchange after the service mends itself works as on the first day.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>

#include "tests/hostile/HostilePeers.h"
#include "tests/hostile/PanelRun.h"

namespace kavex::hostile {
namespace {

using namespace std::chrono_literals;

TunerStatus sampleRecord() {
    TunerStatus record{};
    record.on = 0;
    record.trace = 1;
    record.orientationPolicy = PolicyLocked;
    record.portraitFrame = {1, 2, 3, 4};
    record.landscapeFrame = {5, 6, 7, 8};
    for (std::size_t i = 0; i < sizeof record.reserved196; ++i) {
        record.reserved196[i] = static_cast<std::uint8_t>(i);
    }
    return record;
}

struct ServiceCase {
    const char* name;
    ServiceMode mode;
};

void PrintTo(const ServiceCase& test, std::ostream* out) {
    *out << test.name;
}

class ServiceHostility : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceHostility, PanelStaysUsable) {
    const TunerStatus record = sampleRecord();
    HostileService service(GetParam().mode, record);
    HostileSite site(SiteMode::NotFound);
    PanelRun run(service.port(), site.base());

    const auto longestGap = run.launchAndRun(1500ms);
    RecordProperty("longestGapMs", static_cast<int>(longestGap.count()));
    EXPECT_LT(longestGap, MainThreadBound);
    if (GetParam().mode == ServiceMode::BacklogFull) {
        EXPECT_EQ(service.accepted(), 0);
    } else {
        EXPECT_GE(service.accepted(), 2);
    }

    service.setMode(ServiceMode::Answer);
    KavexTunerViewController& c = run.controller();
    c.updateStatus(&c);
    EXPECT_EQ(std::memcmp(&run.panel().link().status, &record, sizeof record), 0);
    const CGRect& shown = c.offset == 0 ? record.portraitFrame : record.landscapeFrame;
    EXPECT_EQ(c.modeLabel->text(), "Frame: " + rectText(shown));
    const int frames = service.framesReceived();
    c.updateFrame({10, 20, 300, 200});
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.framesReceived() == frames + 1; }, 2000));

    EXPECT_TRUE(QTest::qWaitFor([&] { return site.quiet(); }, 10000));
    expectValidSettings(run.settingsFile());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ServiceHostility,
    ::testing::Values(ServiceCase{"StallAfterAccept", ServiceMode::StallAfterAccept},
                      ServiceCase{"DripOneByteASecond", ServiceMode::Drip},
                      ServiceCase{"ResetMidReply", ServiceMode::ResetMidReply},
                      ServiceCase{"TenMegabytes", ServiceMode::Flood},
                      ServiceCase{"BacklogFull", ServiceMode::BacklogFull},
                      ServiceCase{"CloseBeforeReading", ServiceMode::CloseBeforeReading}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kavex::hostile
