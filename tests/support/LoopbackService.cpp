// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/LoopbackService.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/Loopback.h"

namespace kavex::test {

namespace {

using Clock = std::chrono::steady_clock;

// No wait for a test's sake is longer than this, so a fault shows as a failure, not a hang.
constexpr std::chrono::seconds patience{5};

// A frame message is one command byte followed by the raw bytes of a CGRect.
constexpr std::size_t frameMessageSize = 1 + sizeof(CGRect);

// Reads errno for the message, so it must directly follow the system call it checks.
void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

}  // namespace

std::string_view hugeBytes() {
    // Built once and kept until the program ends, so queued pieces can point into it without a
    // copy for each connection.
    static const std::string bytes(10 * 1024 * 1024, 'k');
    return bytes;
}

Behaviour Behaviour::split(std::vector<std::size_t> pieces, Milliseconds pause,
                           std::optional<Bytes> reply) {
    return {.reply = std::move(reply), .pieces = std::move(pieces), .pause = pause};
}

Behaviour Behaviour::shortReply(std::size_t count) {
    // The cut keeps the first count bytes: 0 leaves an empty reply, and a count beyond the reply's
    // size changes nothing.
    return {.cut = count};
}

Behaviour Behaviour::stall() {
    // With no reading and no answer, the peer's bytes stay in the socket, and nothing is queued
    // that could lead to a close.
    return {.reads = false, .answers = false};
}

Behaviour Behaviour::drip() {
    // One byte a second with the first at once, so a reply of 4 bytes takes about 3 seconds. Any
    // complete command sets it off, not only a status query.
    return {.drips = true, .replyUnasked = true};
}

Behaviour Behaviour::reset(std::size_t count, bool atAccept) {
    // With a count above 0, that many bytes go out before the reset, whatever the command. With
    // atAccept the connection is closed before anything is read or sent.
    return {.cut = count, .replyUnasked = count > 0, .closesAtOnce = atAccept, .resets = true};
}

Behaviour Behaviour::huge() {
    return {.floods = true, .replyUnasked = true};
}

Behaviour Behaviour::closeBeforeReading() {
    return {.closesAtOnce = true};
}

Behaviour Behaviour::backlogFull() {
    return {.accepts = false};
}

// Listeners, pipe and backlog are set up before the thread starts, since loop() uses them from its
// first pass. Each port gets its own query counter.
LoopbackService::LoopbackService(Behaviour behaviour, std::vector<TunerStatus> records,
                                 std::size_t portCount)
    : behaviour_(std::move(behaviour)), records_(std::move(records)) {
    for (std::size_t i = 0; i < portCount; ++i) {
        std::uint16_t port = 0;
        // Non-blocking, because accept() takes connections until none is left and must not hang on
        // the last try.
        const int fd = loopbackListener(port, SOMAXCONN, SOCK_NONBLOCK);
        check(fd >= 0, "a loopback listener");
        listeners_.push_back(fd);
        ports_.push_back(port);
    }
    portQueries_.resize(portCount);
    int wake[2] = {-1, -1};
    check(::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0, "pipe2");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    if (!behaviour_.accepts) {
        fillBacklog();
    }
    thread_ = std::thread([this] { loop(); });
}

// The thread is joined before any descriptor is closed, as it may still be using them. The wake
// spares the wait for the running poll to time out.
LoopbackService::~LoopbackService() {
    stopping_ = true;
    wake();
    thread_.join();
    for (Connection& connection : connections_) {
        ::close(connection.fd);
    }
    for (int fd : fillers_) {
        ::close(fd);
    }
    for (int fd : listeners_) {
        ::close(fd);
    }
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void LoopbackService::setBehaviour(Behaviour behaviour) {
    // Read now, because the move below leaves behaviour in an unspecified state.
    const bool accepts = behaviour.accepts;
    {
        std::lock_guard guard(lock_);
        // Connections already accepted keep the copy they took; only later ones follow the new
        // behaviour.
        behaviour_ = std::move(behaviour);
    }
    // Compared with the current state, so that setting the same behaviour twice does not fill or
    // empty the queue twice.
    if (!accepts && accepting_) {
        fillBacklog();
    } else if (accepts && !accepting_) {
        emptyBacklog();
    }
}

void LoopbackService::setRecord(const TunerStatus& record) {
    std::lock_guard guard(lock_);
    records_ = {record};
}

// A backlog of 0 holds one finished handshake; two of our own make sure it is full, so that no
// other handshake is completed.
void LoopbackService::fillBacklog() {
    // The loop reads this flag once per pass; waking it ends the current poll, so that the next
    // pass leaves the listeners out.
    accepting_ = false;
    wake();
    for (int fd : listeners_) {
        ::listen(fd, 0);
    }
    for (std::uint16_t port : ports_) {
        const sockaddr_in address = loopbackAddress(port);
        for (int i = 0; i < 2; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            check(fd >= 0, "socket");
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
            // Only the first connection is waited for: it takes the single place. The second may
            // never finish its handshake, so waiting for it could time out.
            if (i == 0) {
                pollfd entry{fd, POLLOUT, 0};
                check(::poll(&entry, 1, 5000) == 1, "filling the queue");
            }
        }
    }
}

void LoopbackService::emptyBacklog() {
    for (int fd : fillers_) {
        ::close(fd);
    }
    fillers_.clear();
    for (int fd : listeners_) {
        ::listen(fd, SOMAXCONN);
    }
    accepting_ = true;
    wake();
}

// Spins without sleeping and reads the clock only on every 1024th turn. Gives up with false after
// about a second.
bool LoopbackService::waitServed(std::uint64_t count) const {
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (unsigned spins = 0; served() < count; ++spins) {
        if (spins % 1024 == 0 && Clock::now() > deadline) {
            return false;
        }
    }
    return true;
}

std::vector<SeenFrame> LoopbackService::frames() {
    std::lock_guard guard(lock_);
    return frames_;
}

// When the wait runs out, this returns the frames that did come, so the caller must check how many
// there are; connections() throws instead.
std::vector<SeenFrame> LoopbackService::framesWhenArrived(std::size_t count) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, patience, [&] { return frames_.size() >= count; });
    return frames_;
}

// Counts connections that have ended, in the order they were closed; one still open is not among
// them.
std::vector<SeenConnection> LoopbackService::connections(std::size_t count) {
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, patience, [&] { return done_.size() >= count; })) {
        throw std::runtime_error("the service saw " + std::to_string(done_.size()) +
                                 " connections, not " + std::to_string(count));
    }
    return done_;
}

void LoopbackService::clearConnections() {
    std::lock_guard guard(lock_);
    done_.clear();
}

void LoopbackService::wake() {
    const char byte = 0;
    // A failed write can be ignored: when the pipe is full, the bytes in it already wake the poll.
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &byte, 1);
}

// Closes the socket and records what was seen, but leaves the entry in connections_; the caller
// must erase it, as its received bytes are moved out.
void LoopbackService::close(Connection& connection) {
    if (connection.behaviour.resets) {
        // Lingering switched on with a time of 0 makes close send a reset and drop unsent data, in
        // place of an orderly end.
        linger hard{1, 0};
        ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(connection.fd);
    --open_;
    {
        std::lock_guard guard(lock_);
        done_.push_back({std::move(connection.in), connection.sawEnd});
    }
    changed_.notify_all();
    // Raised last, so that whoever sees the new count also finds the connection in done_.
    served_.fetch_add(1, std::memory_order_acq_rel);
}

// Turns the behaviour into a list of pieces, each with the pause before it. The pieces are views,
// mostly into connection.own, which must not change until they are sent.
void LoopbackService::queueReply(Connection& connection) {
    const Behaviour& b = connection.behaviour;
    std::string_view bytes;
    if (b.floods) {
        bytes = hugeBytes();
    } else {
        if (b.reply) {
            connection.own.assign(b.reply->begin(), b.reply->end());
        } else {
            std::lock_guard guard(lock_);
            // Each port goes through the records by itself: with two records its queries get the
            // first, the second, then the first again. The list must not be empty, as its size is
            // the divisor.
            const TunerStatus& record = records_[portQueries_[connection.port]++ % records_.size()];
            connection.own.assign(reinterpret_cast<const char*>(&record), sizeof record);
        }
        bytes = connection.own;
    }
    bytes = bytes.substr(0, b.cut.value_or(bytes.size()));
    if (b.drips) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            connection.out.push_back({bytes.substr(i, 1), i == 0 ? std::chrono::milliseconds(0)
                                                                 : std::chrono::seconds(1)});
        }
    } else {
        std::size_t at = 0;
        for (std::size_t piece : b.pieces) {
            // For a reply of 10 bytes, pieces of 4 and 3 give 4 at once, 3 after the pause and the
            // last 3 after another. Pieces of 4 and 20 give 4 and 6.
            const std::size_t size = std::min(piece, bytes.size() - at);
            connection.out.push_back(
                {bytes.substr(at, size), at == 0 ? Behaviour::Milliseconds(0) : b.pause});
            at += size;
        }
        // Without pieces one entry is queued even for an empty reply, so that front() below has
        // something to read.
        if (at < bytes.size() || b.pieces.empty()) {
            connection.out.push_back(
                {bytes.substr(at), at == 0 ? Behaviour::Milliseconds(0) : b.pause});
        }
    }
    connection.nextSend = Clock::now() + connection.out.front().pause;
}

// What the service does with what it has read so far.
void LoopbackService::react(Connection& connection) {
    const Behaviour& b = connection.behaviour;
    // Only the first command of a connection is acted on; later bytes are still collected in
    // connection.in.
    if (connection.answered || connection.in.empty()) {
        return;
    }
    const std::uint8_t command = connection.in[0];
    const bool frame = command == CommandSetLandscapeFrame || command == CommandSetPortraitFrame;
    if (frame) {
        // A frame may arrive in parts; receive() calls again with each new part until it is whole.
        if (connection.in.size() < frameMessageSize) {
            return;
        }
        SeenFrame seen{command, {}, Clock::now()};
        // Copied bytewise, because the rectangle starts one byte into the buffer and need not be
        // aligned.
        std::memcpy(&seen.frame, connection.in.data() + 1, sizeof seen.frame);
        {
            std::lock_guard guard(lock_);
            frames_.push_back(seen);
        }
        changed_.notify_all();
    } else if (command == CommandQueryStatus) {
        ++queries_;
    }
    connection.answered = true;
    if (b.answers && (command == CommandQueryStatus || b.replyUnasked)) {
        queueReply(connection);
    }
    // With nothing queued, as after a plain frame, the next pass closes the connection at once.
    // With awaitsClose it stays until the peer ends it.
    connection.closeWhenSent = !b.awaitsClose;
}

void LoopbackService::accept(std::size_t port) {
    for (;;) {
        const int fd = ::accept4(listeners_[port], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        ++accepted_;
        ++open_;
        Connection& connection = connections_.emplace_back();
        connection.fd = fd;
        connection.port = port;
        {
            std::lock_guard guard(lock_);
            // A copy for this connection, so that a later setBehaviour() does not change it
            // halfway.
            connection.behaviour = behaviour_;
        }
        const Behaviour& b = connection.behaviour;
        if (!b.pieces.empty() || b.drips) {
            // The pieces leave when their time comes, not when an acknowledgement comes back.
            const int noDelay = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        }
        if (b.closesAtOnce) {
            connection.closing = true;
        } else if (!b.reads && b.answers) {
            // Here the reply goes out without reading the request; answered is set because react()
            // will not run.
            connection.answered = true;
            queueReply(connection);
            connection.closeWhenSent = true;
        }
    }
}

void LoopbackService::receive(Connection& connection) {
    std::uint8_t buffer[65536];
    // One read per pass; whatever is left keeps the socket readable for the next poll.
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        connection.in.insert(connection.in.end(), buffer, buffer + n);
        react(connection);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        connection.sawEnd = true;
        connection.closing = true;
    }
}

void LoopbackService::flush(Connection& connection) {
    while (!connection.out.empty() && connection.nextSend <= Clock::now()) {
        const std::string_view piece = connection.out.front().bytes;
        // An empty piece counts as sent without a call to send.
        const ssize_t n = piece.size() == connection.sent
                              ? 0
                              : ::send(connection.fd, piece.data() + connection.sent,
                                       piece.size() - connection.sent, MSG_NOSIGNAL);
        if (n < 0) {
            // A full socket buffer is no error: the piece stays queued, and poll reports when
            // there is room again.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                connection.closing = true;
            }
            return;
        }
        connection.sent += static_cast<std::size_t>(n);
        if (connection.sent < piece.size()) {
            return;
        }
        connection.out.erase(connection.out.begin());
        connection.sent = 0;
        if (!connection.out.empty()) {
            // The pause counts from when the piece before it has fully left, not from when the
            // reply was queued.
            connection.nextSend = Clock::now() + connection.out.front().pause;
        }
    }
}

// Each pass closes what is finished, builds the poll list, waits, serves the open connections and
// then accepts new ones. Only this thread touches connections_ until the destructor has joined it.
void LoopbackService::loop() {
    std::vector<pollfd> polled;
    std::vector<Connection*> polledConnections;
    while (!stopping_) {
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (!it->closing && it->closeWhenSent && it->out.empty()) {
                it->closing = true;
            }
            if (it->closing) {
                close(*it);
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }

        const auto now = Clock::now();
        polled.clear();
        polledConnections.clear();
        polled.push_back({wakeRead_, POLLIN, 0});
        // Read once per pass: another thread may change it, and both the layout of polled and the
        // accept step below must go by the same value.
        const bool accepting = accepting_;
        if (accepting) {
            for (int fd : listeners_) {
                polled.push_back({fd, POLLIN, 0});
            }
        }
        const std::size_t first = polled.size();
        int timeoutMs = 50;
        for (Connection& connection : connections_) {
            // A connection that does not read asks for no input; poll still reports errors and
            // hang-ups for it.
            short events = connection.behaviour.reads ? POLLIN : 0;
            if (!connection.out.empty()) {
                if (connection.nextSend <= now) {
                    events |= POLLOUT;
                } else {
                    // The cast rounds down, so 1 is added: 2.7 ms left gives a wait of 3. Without
                    // it poll would return too early and the loop would spin until the piece is
                    // due.
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          connection.nextSend - now)
                                          .count() +
                                      1;
                    timeoutMs = std::min(timeoutMs, static_cast<int>(wait));
                }
            }
            polled.push_back({connection.fd, events, 0});
            polledConnections.push_back(&connection);
        }
        if (::poll(polled.data(), polled.size(), timeoutMs) < 0) {
            continue;
        }
        if ((polled[0].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        for (std::size_t i = first; i < polled.size(); ++i) {
            Connection& connection = *polledConnections[i - first];
            const short revents = polled[i].revents;
            // Input comes before a hang-up, so that bytes sent just before the peer left are still
            // read.
            if ((revents & POLLIN) != 0) {
                receive(connection);
            } else if ((revents & (POLLERR | POLLHUP)) != 0) {
                connection.sawEnd = true;
                connection.closing = true;
            }
            if (!connection.closing) {
                // Called even without POLLOUT, so that a reply queued by receive() just now can
                // leave in this pass.
                flush(connection);
            }
        }
        if (accepting) {
            for (std::size_t port = 0; port < listeners_.size(); ++port) {
                // Listeners follow the wake pipe, hence the 1. Accepting comes last, because new
                // connections have no entry in polled yet.
                if ((polled[1 + port].revents & POLLIN) != 0) {
                    accept(port);
                }
            }
        }
    }
}

}  // namespace kavex::test
