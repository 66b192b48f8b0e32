// Input that a peer on the same machine can send on purpose: the service keeps answering in its
// bound and ends on a signal.
#include <gtest/gtest.h>

#include <csignal>
#include <limits>

#include "ServiceProcess.h"

namespace kavex2::test {
namespace {

using kavex::CGRect;
using kavex::TunerStatus;

constexpr float inf = std::numeric_limits<float>::infinity();

class OddFrameOnThePreview : public testing::TestWithParam<CGRect> {};

TEST_P(OddFrameOnThePreview, LeavesTheServiceAnsweringAndEndingOnSignal) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QTemporaryDir stateDir;
    ServiceProcess service(
        {QStringLiteral("--preview"), QStringLiteral("--state-dir"), stateDir.path()}, environment);
    ASSERT_TRUE(service.started()) << service.standardError().toStdString();
    const CGRect frame = GetParam();
    sendFrame(service.port(), false, frame);
    // The reply carries the frame as sent, bit for bit.
    EXPECT_TRUE(waitForStatus(service.port(), [&](const TunerStatus& s) {
        return std::memcmp(&s.portraitFrame, &frame, sizeof frame) == 0;
    }));
    EXPECT_TRUE(service.stop());
}

INSTANTIATE_TEST_SUITE_P(Frames, OddFrameOnThePreview,
                         testing::Values(CGRect{0, 0, 320, 1e-7f}, CGRect{0, 0, inf, 480},
                                         CGRect{0, 0, 1e-4f, 480}));

}  // namespace
}  // namespace kavex2::test
