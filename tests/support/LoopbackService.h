// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A stand-in for the Kavex2 service on 127.0.0.1 and free ports, for tests, benchmarks and
// fuzzing. One thread runs one poll loop over every connection; the caller's thread only
// chooses the behaviour, reads what the service saw, and stops it. What each connection gets is
// the behaviour in force when it was accepted.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/TunerStatus.h"

namespace kavex::test {

using Bytes = std::vector<std::uint8_t>;

// What the service does with a connection.
struct Behaviour {
    using Milliseconds = std::chrono::milliseconds;

    // The record as one piece for a status query (the frame commands' 16 bytes are read), then
    // an orderly close. The other behaviours start from this one.
    static Behaviour answer() { return {}; }
    // reply (or the record) in pieces of these sizes, with the pause before each but the first.
    static Behaviour split(std::vector<std::size_t> pieces, Milliseconds pause,
                           std::optional<Bytes> reply = std::nullopt);
    // Only the first count bytes of the record, then an orderly close.
    static Behaviour shortReply(std::size_t count);
    // Accepts, then neither reads nor writes until the service stops.
    static Behaviour stall();
    // The record one byte a second.
    static Behaviour drip();
    // A reset (SO_LINGER 0) once count bytes of the record are out; 0: at once after the
    // command, or before reading anything when atAccept.
    static Behaviour reset(std::size_t count, bool atAccept = false);
    // 10 MB instead of the record.
    static Behaviour huge();
    // Accepts and closes at once, the command unread.
    static Behaviour closeBeforeReading();
    // Never accepts; the listening queue is kept full, so a handshake neither completes nor
    // fails.
    static Behaviour backlogFull();

    // The reply to a status query; the record in force when none.
    std::optional<Bytes> reply;
    // How many bytes of the reply go out; all when unset.
    std::optional<std::size_t> cut;
    // The sizes of the pieces the reply leaves in; what is left goes as the last piece.
    std::vector<std::size_t> pieces;
    Milliseconds pause{0};      // before each piece but the first
    bool drips = false;         // pieces of one byte, a second apart
    bool floods = false;        // 10 MB in place of the reply
    bool reads = true;          // false: not even the command is read
    bool answers = true;        // false: nothing is sent (reads stays as it is)
    bool replyUnasked = false;  // the reply goes to every command, frames included
    // After the answer: wait until the client closes (keeping what it sends) before closing.
    bool awaitsClose = false;
    bool closesAtOnce = false;  // at accept
    bool resets = false;        // the close is a reset
    bool accepts = true;        // false: backlog kept full
};

// One connection as the service saw it, once it is over.
struct SeenConnection {
    Bytes received;
    bool sawEnd = false;  // the client closed (end of stream or reset) before the service did
};

struct SeenFrame {
    std::uint8_t command = 0;
    CGRect frame{};
    std::chrono::steady_clock::time_point at;  // when its last byte arrived
};

class LoopbackService {
public:
    // records: the replies to status queries; on each port they take turns.
    explicit LoopbackService(Behaviour behaviour = Behaviour::answer(),
                             std::vector<TunerStatus> records = {TunerStatus::initial()},
                             std::size_t portCount = 1);
    explicit LoopbackService(const TunerStatus& record)
        : LoopbackService(Behaviour::answer(), {record}) {}
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    std::uint16_t port() const { return ports_.front(); }
    const std::vector<std::uint16_t>& ports() const { return ports_; }

    // For connections accepted from now on.
    void setBehaviour(Behaviour behaviour);
    void setRecord(const TunerStatus& record);

    int accepted() const { return accepted_; }
    int openConnections() const { return open_; }
    int queries() const { return queries_; }
    // Connections served to their end.
    std::uint64_t served() const { return served_.load(std::memory_order_acquire); }
    // Spins until count connections are served; false after a second. A sleeping waiter would
    // add its own wake-up to every exchange a benchmark measures.
    bool waitServed(std::uint64_t count) const;

    // The frame messages received in full, in order.
    std::vector<SeenFrame> frames();
    // Waits until count frames have arrived, for a few seconds at most.
    std::vector<SeenFrame> framesWhenArrived(std::size_t count);
    // The first count connections once they are over; fails the test when they do not come
    // within a few seconds.
    std::vector<SeenConnection> connections(std::size_t count);
    // Forgets the connections seen so far.
    void clearConnections();

private:
    struct Piece {
        std::string_view bytes;
        std::chrono::milliseconds pause{0};
    };
    struct Connection {
        int fd = -1;
        std::size_t port = 0;
        Behaviour behaviour;
        Bytes in;
        std::string own;  // storage of this connection's reply
        std::vector<Piece> out;
        std::size_t sent = 0;  // of out.front()
        std::chrono::steady_clock::time_point nextSend{};
        bool answered = false;
        bool closeWhenSent = false;
        bool closing = false;
        bool sawEnd = false;
    };

    void loop();
    void wake();
    void fillBacklog();
    void emptyBacklog();
    void accept(std::size_t port);
    void receive(Connection& connection);
    void react(Connection& connection);
    void queueReply(Connection& connection);
    void flush(Connection& connection);
    void close(Connection& connection);

    std::vector<int> listeners_;
    std::vector<std::uint16_t> ports_;
    std::vector<std::uint64_t> portQueries_;  // loop thread only
    std::vector<int> fillers_;                // our own connections that fill the backlog
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> accepting_{true};
    std::atomic<int> accepted_{0};
    std::atomic<int> open_{0};
    std::atomic<int> queries_{0};
    std::atomic<std::uint64_t> served_{0};

    std::mutex lock_;  // guards what follows
    std::condition_variable changed_;
    Behaviour behaviour_;
    std::vector<TunerStatus> records_;
    std::vector<SeenFrame> frames_;
    std::vector<SeenConnection> done_;

    std::list<Connection> connections_;  // loop thread only
    std::thread thread_;
};

// 10 MB of filler, shared by every flood.
std::string_view hugeBytes();

}  // namespace kavex::test
