// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include "service/ServiceLink.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackService.h"

namespace kavex {
namespace {

using test::Behaviour;
using test::Bytes;
using test::ClosedPort;
using test::LoopbackService;
using namespace std::chrono_literals;

Bytes recordBytes(const TunerStatus& status) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&status);
    return Bytes(bytes, bytes + sizeof status);
}

// What the record holds at start: bytes 0 and 1 are 1, all others 0.
Bytes initialRecord() {
    Bytes bytes(308, 0);
    bytes[0] = 1;
    bytes[1] = 1;
    return bytes;
}

// A reply of count bytes in which every byte differs from its neighbours and from the initial
// record, uninterpreted ones included.
Bytes patternedReply(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// Answers like the service: a status query gets the reply, then both sides read to the end.
Behaviour answering(Bytes reply) {
    Behaviour b;
    b.reply = std::move(reply);
    b.awaitsClose = true;
    return b;
}

// --- Bytes on the wire -------------------------------------------------------------------------

TEST(ServiceLinkWire, FrameCommitSendsCommandThenTheRectangleAsItLiesInMemory) {
    const Bytes rect = {0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0xA0, 0x41,
                        0x00, 0x00, 0x96, 0x43, 0x00, 0x00, 0x48, 0x43};
    struct Row {
        bool landscape;
        std::uint8_t command;
    };
    for (const Row row : {Row{false, 3}, Row{true, 2}}) {
        SCOPED_TRACE(row.landscape ? "landscape" : "portrait");
        LoopbackService peer(answering({}));
        ServiceLink link(peer.port());
        link.sendFrame(row.landscape, CGRect{10, 20, 300, 200});

        auto seen = peer.connections(1);
        ASSERT_EQ(seen.size(), 1u);
        Bytes expected{row.command};
        expected.insert(expected.end(), rect.begin(), rect.end());
        EXPECT_EQ(seen[0].received, expected);
        EXPECT_TRUE(seen[0].sawEnd);
    }
}

TEST(ServiceLinkWire, StatusQuerySendsTheByteZeroAloneAndCloses) {
    LoopbackService peer(answering(patternedReply(308)));
    ServiceLink link(peer.port());
    link.readStatus();

    auto seen = peer.connections(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].received, Bytes{0});
    EXPECT_TRUE(seen[0].sawEnd);
}

TEST(ServiceLinkWire, EachExchangeHasItsOwnConnectionClosedBeforeTheNext) {
    LoopbackService peer(answering(patternedReply(308)));
    ServiceLink link(peer.port());

    link.sendFrame(false, CGRect{1, 2, 3, 4});
    // The peer finishes a connection only when the link has closed it.
    auto seen = peer.connections(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].sawEnd);

    link.readStatus();
    seen = peer.connections(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].received.size(), 17u);
    EXPECT_EQ(seen[1].received, Bytes{0});
    EXPECT_TRUE(seen[1].sawEnd);
}

// --- Status replies ----------------------------------------------------------------------------

// The link between guards: a reply must never write outside the record.
struct GuardedLink {
    using Guard = std::array<std::uint8_t, 64>;
    static Guard intact() {
        Guard guard;
        guard.fill(0x5A);
        return guard;
    }
    explicit GuardedLink(std::uint16_t port) : link(port) {}
    Guard before = intact();
    ServiceLink link;
    Guard after = intact();
};

TEST(ServiceLinkReply, ReplaceAsManyBytesAsArrivedUpToTheWholeRecord) {
    struct Row {
        const char* name;
        std::vector<std::size_t> pieces;  // written one after another with a pause between
        std::size_t replaced;
    };
    const Row rows[] = {
        {"whole record", {308}, 308},
        {"100 bytes then close", {100}, 100},
        {"split 8 + 300", {8, 300}, 308},
        {"longer than the record", {400}, 308},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t total = 0;
        for (std::size_t piece : row.pieces) {
            total += piece;
        }
        const Bytes reply = patternedReply(total);
        LoopbackService peer(Behaviour::split(row.pieces, 20ms, reply));
        GuardedLink guarded(peer.port());
        guarded.link.readStatus();

        Bytes expected = initialRecord();
        std::copy(reply.begin(), reply.begin() + row.replaced, expected.begin());
        EXPECT_EQ(recordBytes(guarded.link.status), expected);
        EXPECT_EQ(guarded.before, GuardedLink::intact());
        EXPECT_EQ(guarded.after, GuardedLink::intact());
        // Nor into the link's own state: it still reaches its peer.
        guarded.link.readStatus();
        EXPECT_EQ(peer.connections(2).size(), 2u);
    }
}

// --- Failures ----------------------------------------------------------------------------------

TEST(ServiceLinkFailure, NoServiceLeavesTheInitialRecord) {
    ClosedPort nobody;
    ServiceLink link(nobody.port());
    EXPECT_EQ(recordBytes(link.status), initialRecord());
    link.readStatus();
    EXPECT_EQ(recordBytes(link.status), initialRecord());
}

TEST(ServiceLinkFailure, AStalledServiceHoldsTheExchangeOnlyForTheBound) {
    // Generous: this shows that the wait ends, not how fast.
    const auto limit = ServiceLink::exchangeBound * 5;
    const Bytes before = patternedReply(308);

    LoopbackService silent(Behaviour::stall());
    LoopbackService full(Behaviour::backlogFull());
    struct Row {
        const char* name;
        std::uint16_t port;
    };
    for (const Row row :
         {Row{"accepts and never answers", silent.port()}, Row{"never accepts", full.port()}}) {
        SCOPED_TRACE(row.name);
        ServiceLink link(row.port);
        std::memcpy(&link.status, before.data(), before.size());

        auto start = std::chrono::steady_clock::now();
        link.readStatus();
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
        EXPECT_EQ(recordBytes(link.status), before);

        start = std::chrono::steady_clock::now();
        link.sendFrame(true, CGRect{1, 2, 3, 4});
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
    }
}

TEST(ServiceLinkFailure, AResetPeerNeitherKillsNorChangesAnything) {
    // The default action of SIGPIPE ends the process; it must stay in force for this to count.
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    ASSERT_EQ(current.sa_handler, SIG_DFL);

    LoopbackService resetAtOnce(Behaviour::reset(0, true));
    LoopbackService resetAfterCommand(Behaviour::reset(0));
    ClosedPort refusing;
    struct Row {
        const char* name;
        std::uint16_t port;
    };
    for (const Row row : {Row{"refused", refusing.port()}, Row{"reset at once", resetAtOnce.port()},
                          Row{"reset after the command", resetAfterCommand.port()}}) {
        SCOPED_TRACE(row.name);
        ServiceLink link(row.port);
        link.readStatus();
        EXPECT_EQ(recordBytes(link.status), initialRecord());
        link.sendFrame(false, CGRect{10, 20, 300, 200});
        link.sendFrame(true, CGRect{10, 20, 300, 200});
    }

    // And the next exchange starts afresh.
    LoopbackService service(answering(patternedReply(308)));
    ServiceLink link(service.port());
    link.readStatus();
    EXPECT_EQ(recordBytes(link.status), patternedReply(308));
}

// --- Address -----------------------------------------------------------------------------------

// The stand-in listens on 127.0.0.1 alone, and a port whose two bytes differ is missed in host
// order: reaching it shows both.
TEST(ServiceLinkAddress, ReachesIPv4LoopbackWithThePortInNetworkOrder) {
    EXPECT_EQ(ServicePort, 33445);  // where a link made without a port goes
    LoopbackService peer(answering(patternedReply(308)), {TunerStatus::initial()}, 4);
    const auto& ports = peer.ports();
    const auto port = std::find_if(ports.begin(), ports.end(),
                                   [](std::uint16_t p) { return (p >> 8) != (p & 0xFF); });
    ASSERT_NE(port, ports.end());
    ServiceLink link(*port);
    link.readStatus();
    EXPECT_TRUE(link.lastExchangeSucceeded());
    EXPECT_EQ(recordBytes(link.status), patternedReply(308));
}

}  // namespace
}  // namespace kavex
