// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The service link against a peer that answers with the fuzz input: the status record takes
// a prefix of the reply over its old contents and never more than its own 308 bytes; a frame
// exchange sends the command and the frame and survives whatever the peer does.
//
// Input: byte 0 flags, bytes 1-2 where the reply is split, byte 3 the pause between the two
// parts in milliseconds (0 to 3), then the reply (or, for a frame exchange, the frame first).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "service/ServiceLink.h"
#include "tests/support/LoopbackService.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "link: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

struct Job {
    std::vector<std::uint8_t> reply;
    std::size_t split = 0;
    int pauseMs = 0;
    bool readsCommand = true;  // false: the peer closes with the command unread
    bool resets = false;       // close with SO_LINGER 0: a reset instead of an orderly close
    bool gathers = false;      // frame exchange: read everything until the panel closes
};

// One stand-in service for the whole run; each connection gets the job posted last.
class Peer {
public:
    // Hands the next connection its job.
    void post(const Job& job) {
        kavex::test::Behaviour b;
        b.reply = job.reply;
        b.pieces = {job.split};
        b.pause = std::chrono::milliseconds(job.pauseMs);
        b.reads = job.readsCommand;
        b.resets = job.resets;
        b.replyUnasked = job.gathers;
        b.awaitsClose = job.gathers;
        service_.setBehaviour(std::move(b));
    }

    // Waits until the connection of the last job is over; what the peer read from it.
    std::vector<std::uint8_t> finish() {
        std::vector<std::uint8_t> received = service_.connections(1).front().received;
        service_.clearConnections();
        return received;
    }

    std::uint16_t port() const { return service_.port(); }

private:
    kavex::test::LoopbackService service_;
};

constexpr std::size_t GuardSize = 64;
constexpr std::uint8_t GuardByte = 0xA5;

// The link between guard bytes, so that a receive past the record shows even where the sanitizer
// sees only one object.
struct GuardedLink {
    explicit GuardedLink(std::uint16_t port) : link(port) {
        std::memset(before, GuardByte, sizeof before);
        std::memset(after, GuardByte, sizeof after);
    }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < GuardSize; ++i) {
            if (before[i] != GuardByte || after[i] != GuardByte) {
                return false;
            }
        }
        return true;
    }
    std::uint8_t before[GuardSize];
    kavex::ServiceLink link;
    std::uint8_t after[GuardSize];
};

void statusExchange(Peer& peer, GuardedLink& guarded, Job job) {
    constexpr std::size_t size = sizeof(kavex::TunerStatus);
    // Old contents that differ from the reply at every byte, so that the boundary is exact.
    std::uint8_t old[size];
    for (std::size_t i = 0; i < size; ++i) {
        old[i] = i < job.reply.size() ? static_cast<std::uint8_t>(~job.reply[i])
                                      : static_cast<std::uint8_t>(i * 37 + 11);
    }
    std::memcpy(&guarded.link.status, old, size);

    const bool orderly = job.readsCommand && !job.resets;
    const std::vector<std::uint8_t> reply = job.reply;
    peer.post(std::move(job));
    guarded.link.readStatus();
    peer.finish();

    check(guarded.guardsIntact(), "the receive ran past the record");

    std::uint8_t record[size];
    std::memcpy(record, &guarded.link.status, size);
    std::size_t prefix = 0;
    while (prefix < size && prefix < reply.size() && record[prefix] == reply[prefix]) {
        ++prefix;
    }
    for (std::size_t i = prefix; i < size; ++i) {
        check(record[i] == old[i], "the record is neither reply nor old contents");
    }
    // A peer that answers and closes in order is heard to the end of its reply or the record.
    if (orderly) {
        check(prefix == std::min(size, reply.size()), "an orderly reply was cut short");
    }

    // Nor did it run into the link's own state: the link still reaches its peer.
    peer.post(Job{});
    guarded.link.readStatus();
    check(peer.finish() == std::vector<std::uint8_t>{kavex::CommandQueryStatus},
          "the receive ran into the link's own state");
}

void frameExchange(Peer& peer, GuardedLink& guarded, const std::uint8_t (&bytes)[16], Job job,
                   bool landscape) {
    kavex::CGRect frame;
    std::memcpy(&frame, bytes, sizeof frame);
    const kavex::TunerStatus before = guarded.link.status;

    const bool orderly = job.readsCommand && !job.resets && job.reply.empty();
    job.gathers = true;
    peer.post(std::move(job));
    guarded.link.sendFrame(landscape, frame);
    const std::vector<std::uint8_t> received = peer.finish();

    check(guarded.guardsIntact(), "the frame exchange wrote past the link");
    check(std::memcmp(&before, &guarded.link.status, sizeof before) == 0,
          "the frame exchange touched the record");
    std::vector<std::uint8_t> expected{landscape ? std::uint8_t{2} : std::uint8_t{3}};
    expected.insert(expected.end(), bytes, bytes + sizeof bytes);
    check(received.size() <= expected.size() &&
              std::equal(received.begin(), received.end(), expected.begin()),
          "the peer got other bytes than the command and the frame");
    if (orderly) {
        check(received == expected, "the peer did not get the whole frame message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Peer peer;
    static auto guarded = std::make_unique<GuardedLink>(peer.port());
    if (size < 4) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    Job job;
    job.split = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
    job.pauseMs = data[3] & 3;
    job.readsCommand = (flags & 4) == 0;
    job.resets = (flags & 8) != 0;
    job.reply.assign(data + 4, data + size);
    if ((flags & 1) != 0) {
        // A frame exchange: the frame, then what the peer sends back unasked (if anything).
        std::uint8_t frame[16] = {};
        const std::size_t frameBytes = std::min(sizeof frame, job.reply.size());
        if (frameBytes > 0) {
            std::memcpy(frame, job.reply.data(), frameBytes);
        }
        job.reply.erase(job.reply.begin(), job.reply.begin() + static_cast<long>(frameBytes));
        if ((flags & 16) == 0) {
            job.reply.clear();
        }
        frameExchange(peer, *guarded, frame, std::move(job), (flags & 2) != 0);
    } else {
        statusExchange(peer, *guarded, std::move(job));
    }
    return 0;
}
