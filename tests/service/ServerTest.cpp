// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "tests/support/ServiceProcess.h"

namespace kavex2::test {
namespace {

using namespace kavex::test;

using kavex::CGRect;
using kavex::TunerStatus;

// Runs the real service process and talks to it over raw TCP sockets. Each test gets its own
// process with a fresh state directory, sends command bytes, and then judges the result from the
// reply, from the service closing the connection, or from a status record asked for on a later
// connection. A single byte 0 asks for the 308 byte record, while 2 or 3 followed by 16 frame
// bytes sets the landscape or portrait frame. The later tests add stalled, rapid and simultaneous
// connections.
class Server : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test talks to a port nobody
        // serves. TearDown still runs.
        ASSERT_TRUE(service.started()) << service.standardError().toStdString();
    }
    void TearDown() override { EXPECT_TRUE(service.stop()); }

    TunerStatus status() {
        TunerStatus reply{};
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
        // After a failed query the caller still gets a record to compare.
        EXPECT_TRUE(queryStatus(service.port(), reply));
        return reply;
    }

    // Must stay declared before service: members are built in order, so the path exists when it is
    // passed on, and the directory is removed only after the service object is gone.
    QTemporaryDir stateDir;
    ServiceProcess service{{QStringLiteral("--state-dir"), stateDir.path()}};
};

TEST_F(Server, StatusReplyIsTheWholeRecordWithItsDefaults) {
    const int fd = connectTo(service.port());
    ASSERT_GE(fd, 0);
    const char command = 0;
    ASSERT_TRUE(sendAll(fd, &command, 1));
    const std::string reply = receiveAll(fd);
    ::close(fd);

    TunerStatus expected{};
    expected.on = 1;
    expected.portraitFrame = {0, 0, 320, 480};
    expected.landscapeFrame = {0, 0, 480, 320};
    // ASSERT, so that a short reply ends the test before memcmp reads past its end.
    ASSERT_EQ(reply.size(), 308u);
    EXPECT_EQ(std::memcmp(reply.data(), &expected, sizeof expected), 0);
}

// One way of cutting up a set-frame message. The sizes must add up to 17.
struct Pieces {
    bool landscape;
    std::vector<std::size_t> sizes;  // of the 17 bytes, command byte first
};

void PrintTo(const Pieces& p, std::ostream* os) {
    *os << (p.landscape ? "landscape" : "portrait");
    for (std::size_t size : p.sizes) {
        *os << ' ' << size;
    }
}

class FrameInPieces : public Server, public testing::WithParamInterface<Pieces> {};

TEST_P(FrameInPieces, SetsTheFrame) {
    const CGRect frame{10, 20, 300, 200};
    // The frame follows the command byte as the plain memory of a CGRect, 1 + 16 = 17 bytes.
    std::uint8_t message[17] = {static_cast<std::uint8_t>(GetParam().landscape ? 2 : 3)};
    std::memcpy(message + 1, &frame, sizeof frame);

    const int fd = connectTo(service.port());
    ASSERT_GE(fd, 0);
    // Without TCP_NODELAY the kernel may hold back small writes and join them, which would undo
    // the split.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::size_t offset = 0;
    for (std::size_t size : GetParam().sizes) {
        ASSERT_TRUE(sendAll(fd, message + offset, size));
        offset += size;
        QThread::msleep(15);  // so that the pieces arrive as pieces
    }
    // Catches a table row that does not add up to 17, which would otherwise look like a fault of
    // the service.
    ASSERT_EQ(offset, sizeof message);
    // The service closes once it has the whole frame.
    EXPECT_TRUE(closedByService(fd));
    ::close(fd);

    const TunerStatus reply = status();
    EXPECT_EQ(GetParam().landscape ? reply.landscapeFrame : reply.portraitFrame, frame);
    // Setting one orientation must leave the other at its default.
    const CGRect otherDefault =
        GetParam().landscape ? CGRect{0, 0, 320, 480} : CGRect{0, 0, 480, 320};
    EXPECT_EQ(GetParam().landscape ? reply.portraitFrame : reply.landscapeFrame, otherDefault);
}

// The rows cut after the command byte, inside a float and between floats: {1, 5, 7, 4} cuts at
// message bytes 1, 6 and 13, which are frame offsets 0, 5 and 12.
INSTANTIATE_TEST_SUITE_P(
    Splits, FrameInPieces,
    testing::Values(Pieces{false, {17}}, Pieces{false, {1, 16}}, Pieces{true, {1, 16}},
                    Pieces{true, {3, 14}}, Pieces{false, {1, 5, 7, 4}},
                    Pieces{true, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}));

TEST_F(Server, AnUnknownCommandByteIsClosedAndServingGoesOn) {
    for (std::uint8_t command : {1, 4, 7, 0xff}) {
        const int fd = connectTo(service.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, &command, 1));
        EXPECT_TRUE(closedByService(fd)) << int(command);
        ::close(fd);
    }
    EXPECT_EQ(status().on, 1);
}

TEST_F(Server, StalledPeersAreClosedWhileOthersAreServed) {
    const int silent = connectTo(service.port());
    const int halfFrame = connectTo(service.port());
    ASSERT_GE(silent, 0);
    ASSERT_GE(halfFrame, 0);
    // Command 3 with 5 of its 16 frame bytes. This must never reach the portrait frame, which the
    // last check confirms.
    const std::uint8_t partial[6] = {3, 1, 2, 3, 4, 5};
    ASSERT_TRUE(sendAll(halfFrame, partial, sizeof partial));

    // Both stall; the others are served meanwhile.
    const CGRect frame{1, 2, 3, 4};
    // Sets the landscape frame, so it cannot hide a change made to the portrait frame by the
    // partial message.
    sendFrame(service.port(), true, frame);
    EXPECT_TRUE(waitForStatus(service.port(),
                              [&](const TunerStatus& s) { return s.landscapeFrame == frame; }));

    EXPECT_TRUE(closedByService(silent));
    EXPECT_TRUE(closedByService(halfFrame));
    ::close(silent);
    ::close(halfFrame);
    EXPECT_EQ(status().portraitFrame, (CGRect{0, 0, 320, 480}));
}

TEST_F(Server, ServesConnectionsOneAfterAnotherAsFastAsTheyCome) {
    // A long gesture: one connection per frame commit.
    CGRect frame{0, 0, 320, 480};
    for (int i = 0; i < 2000; ++i) {
        frame.x = static_cast<float>(i);
        sendFrame(service.port(), false, frame);
    }
    // x ends at 1999, so a match means that the final commit was applied, not just some earlier
    // one.
    EXPECT_TRUE(waitForStatus(service.port(),
                              [&](const TunerStatus& s) { return s.portraitFrame == frame; }));
}

TEST_F(Server, ManyConnectionsAtOnceAreAllAnswered) {
    std::vector<int> fds;
    for (int i = 0; i < 300; ++i) {
        fds.push_back(connectTo(service.port()));
    }
    const char command = 0;
    // Nothing is sent until all 300 connections have been tried, so the requests overlap instead
    // of coming in turn.
    for (int fd : fds) {
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, &command, 1));
    }
    for (int fd : fds) {
        EXPECT_EQ(receiveAll(fd).size(), 308u);
        ::close(fd);
    }
}

}  // namespace
}  // namespace kavex2::test
