// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Input that a peer on the same machine can send on purpose: the service keeps answering in its
// bound and ends on a signal.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <limits>

#include "kavex2/StateFile.h"
#include "kavex2/StatusServer.h"
#include "tests/support/PostCommand.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/StoppedBus.h"

namespace kavex2::test {
namespace {

using namespace kavex::test;

using kavex::CGRect;
using kavex::TunerStatus;

using Clock = std::chrono::steady_clock;

constexpr float inf = std::numeric_limits<float>::infinity();
// What a well-behaved client allows one exchange.
constexpr std::chrono::milliseconds exchangeBound{200};

// A status exchange that must be done within the bound, connection included.
bool probe(std::uint16_t port, TunerStatus& status) {
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const timeval bound{0, static_cast<suseconds_t>(exchangeBound.count() * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::uint8_t command = kavex::CommandQueryStatus;
    std::size_t received = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, &command, 1, MSG_NOSIGNAL) == 1) {
        auto* bytes = reinterpret_cast<char*>(&status);
        ssize_t count;
        while (received < sizeof status &&
               (count = ::recv(fd, bytes + received, sizeof status - received, 0)) > 0) {
            received += static_cast<std::size_t>(count);
        }
    }
    ::close(fd);
    return received == sizeof status && Clock::now() - start <= exchangeBound;
}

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

TEST(SaveFlood, StatusIsAnsweredInItsBoundAndTheLastSaveIsKept) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    QTemporaryDir stateDir;
    ServiceProcess service({QStringLiteral("--state-dir"), stateDir.path()});
    ASSERT_TRUE(service.started()) << service.standardError().toStdString();
    const CGRect portrait{12, 34, 200, 300};
    sendFrame(service.port(), false, portrait);
    ASSERT_TRUE(waitForStatus(service.port(),
                              [&](const TunerStatus& s) { return s.portraitFrame == portrait; }));

    for (int i = 0; i < 10000; ++i) {
        postCommand(20);
    }
    // Then reset and restore in the same run; a trace toggle last tells when all is done.
    postCommand(0);
    postCommand(21);
    postCommand(13);
    int late = 0;
    TunerStatus status{};
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(10)) {
        if (!probe(service.port(), status)) {
            ++late;
        } else if (status.trace) {
            break;
        }
    }
    EXPECT_TRUE(status.trace);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(status.portraitFrame, portrait);

    // Stopped at once: the save is on disk all the same.
    EXPECT_TRUE(service.stop());
    const SavedLayout saved = StateFile(stateDir.path()).load();
    ASSERT_TRUE(saved.portraitFrame);
    EXPECT_EQ(*saved.portraitFrame, portrait);
}

// The service's CPU time so far (user and system), from /proc.
std::chrono::milliseconds cpuTime(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray stat = file.readAll();
    // Fields after the command name, which ends with the last ')': utime is the 12th, stime
    // the 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds(
        (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / ticks);
}

qsizetype openDescriptors(qint64 pid) {
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid))
        .entryList(QDir::NoDotAndDotDot | QDir::System)
        .size();
}

struct Flood {
    int connections;
    rlim_t serviceLimit;  // of open descriptors
};

void PrintTo(const Flood& f, std::ostream* os) {
    *os << f.connections << " connections, limit " << f.serviceLimit;
}

class IdleFlood : public testing::TestWithParam<Flood> {};

TEST_P(IdleFlood, NeitherSpinsNorKeepsWellBehavedClientsWaiting) {
    const int flood = GetParam().connections;
    const rlim_t serviceLimit = GetParam().serviceLimit;
    // The flood needs more descriptors here than the service has.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GT(limit.rlim_cur, static_cast<rlim_t>(flood + 100));
    QTemporaryDir stateDir;
    ServiceProcess service({QStringLiteral("--state-dir"), stateDir.path()},
                           QProcessEnvironment::systemEnvironment(), [serviceLimit] {
                               const rlimit usual{serviceLimit, serviceLimit};
                               ::setrlimit(RLIMIT_NOFILE, &usual);
                           });
    ASSERT_TRUE(service.started()) << service.standardError().toStdString();
    const qint64 pid = service.process().processId();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(service.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> idle;
    for (int i = 0; i < flood; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        idle.push_back(fd);
    }

    // While the flood is held open, status is answered in its bound and the loop is quiet.
    const auto cpuBefore = cpuTime(pid);
    const auto start = Clock::now();
    int late = 0;
    qsizetype mostDescriptors = 0;
    for (int i = 0; i < 15; ++i) {
        TunerStatus status;
        late += !probe(service.port(), status);
        mostDescriptors = std::max(mostDescriptors, openDescriptors(pid));
        QThread::msleep(100);
    }
    const auto elapsed = Clock::now() - start;
    const auto cpu = cpuTime(pid) - cpuBefore;
    EXPECT_EQ(late, 0);
    EXPECT_LT(cpu, elapsed / 2)
        << "service busy for " << cpu.count() << " ms of "
        << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    EXPECT_LE(mostDescriptors, static_cast<qsizetype>(StatusServer::maxPeers) + 40);
    for (int fd : idle) {
        ::close(fd);
    }
    EXPECT_TRUE(service.stop());
}

// 1024 is the usual limit of a user's process; at 128 the descriptors run out below the cap.
INSTANTIATE_TEST_SUITE_P(Connections, IdleFlood,
                         testing::Values(Flood{1100, 1024}, Flood{3000, 1024}, Flood{1100, 128}));

TEST(SilentSessionBus, NeitherServingNorQuittingWaitsForIt) {
    StoppedBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QTemporaryDir stateDir;
    const auto start = Clock::now();
    ServiceProcess service({QStringLiteral("--state-dir"), stateDir.path()}, environment);
    ASSERT_TRUE(service.started()) << service.standardError().toStdString();
    // Far less than the time libdbus itself would wait.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    TunerStatus status;
    EXPECT_TRUE(probe(service.port(), status));
    const auto stopping = Clock::now();
    EXPECT_TRUE(service.stop());
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(3));
    EXPECT_NE(service.standardError().toStdString().find("no session bus"), std::string::npos)
        << service.standardError().toStdString();
}

}  // namespace
}  // namespace kavex2::test
