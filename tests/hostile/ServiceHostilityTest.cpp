// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A service that misbehaves in every way a socket allows: the panel keeps serving its event
// loop, and the first exchange after the service mends itself works as on the first day.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>

#include "tests/hostile/PanelRun.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/LoopbackSite.h"

namespace kavex::hostile {
namespace {

using namespace std::chrono_literals;
using test::Behaviour;

// Builds the record the mended service answers with. The two frames share no value and reserved
// byte i holds i modulo 256, so bytes that arrive shifted, swapped or missing make the later
// memcmp fail.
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
    Behaviour behaviour;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in place of
// the struct's raw bytes.
void PrintTo(const ServiceCase& test, std::ostream* out) {
    *out << test.name;
}

class ServiceHostility : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceHostility, PanelStaysUsable) {
    const TunerStatus record = sampleRecord();
    // Service and site are declared before the run, so they are destroyed after it and the panel
    // never outlives its peers.
    test::LoopbackService service(GetParam().behaviour, {record});
    test::LoopbackSite site;  // 404 to everything
    PanelRun run(service.port(), site.base());

    const auto longestGap = run.launchAndRun(1500ms);
    RecordProperty("longestGapMs", static_cast<int>(longestGap.count()));
    EXPECT_LT(longestGap, MainThreadBound);
    if (!GetParam().behaviour.accepts) {
        EXPECT_EQ(service.accepted(), 0);
    } else {
        // Exchanges fall due every 250 ms, about five in the 1500 ms run besides the launch, so
        // asking for two connections leaves room for slow ones.
        EXPECT_GE(service.accepted(), 2);
    }

    service.setBehaviour(Behaviour::answer());
    KavexTunerViewController& c = run.controller();
    c.updateStatus(RefreshSender::Controller);
    // Compared with no wait in between: updateStatus must have stored the reply by the time it
    // returns.
    EXPECT_EQ(std::memcmp(&run.panel().link().status, &record, sizeof record), 0);
    const CGRect& shown = c.offset == 0 ? record.portraitFrame : record.landscapeFrame;
    EXPECT_EQ(c.modeLabel->text(), "Frame: " + rectText(shown));
    // The run above commits frames too, so the count is taken just before this commit and one more
    // is awaited.
    const std::size_t frames = service.frames().size();
    c.updateFrame({10, 20, 300, 200});
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.frames().size() == frames + 1; }, 2000));

    // The launch may have begun a reminder download, so the settings are read after the site has
    // gone quiet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return site.quiet(); }, 10000));
    expectValidSettings(run.settingsFile());
}

INSTANTIATE_TEST_SUITE_P(Peers, ServiceHostility,
                         ::testing::Values(ServiceCase{"StallAfterAccept", Behaviour::stall()},
                                           ServiceCase{"DripOneByteASecond", Behaviour::drip()},
                                           ServiceCase{"ResetMidReply", Behaviour::reset(100)},
                                           ServiceCase{"TenMegabytes", Behaviour::huge()},
                                           ServiceCase{"BacklogFull", Behaviour::backlogFull()},
                                           ServiceCase{"CloseBeforeReading",
                                                       Behaviour::closeBeforeReading()}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kavex::hostile
