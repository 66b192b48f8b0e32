/*
 * Runs TCP servers on the loopback address that answer badly in chosen ways. LoopbackServer owns
 * the sockets and a single poll loop on its own thread; the derived classes never write to a
 * socket in their callbacks but queue views in a connection's out and set flags, which the loop
 * then carries out. Connections are touched by the loop thread alone while it runs, and other
 * threads reach it through atomics plus a byte in a wake pipe. A derived class must call start()
 * at the end of its constructor and stop() at the start of its destructor, because the loop calls
 * its virtual methods.
 */
#include "tests/hostile/HostilePeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "tests/support/Loopback.h"

namespace kavex::hostile {

namespace {

using Clock = std::chrono::steady_clock;
using test::loopbackAddress;
using test::loopbackListener;

}  // namespace

std::string_view floodBytes() {
    // Static, so that views of it stay valid in any connection's queue and the 10 MB are built
    // once, on first use.
    static const std::string bytes(10 * 1024 * 1024, 'k');
    return bytes;
}

// Opens the listener and the wake pipe but starts no thread. Both ends of the pipe are
// non-blocking: the loop drains it until a read fails, and a writer must never hang on it.
LoopbackServer::LoopbackServer(int backlog) {
    listener_ = loopbackListener(port_, backlog, SOCK_NONBLOCK);
    int wake[2] = {-1, -1};
    if (listener_ < 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("no loopback listener");
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Without a starting value, a server that has seen no traffic yet would report an activity
    // time of the clock's epoch, and quiet() could hold at once.
    lastActivity_ = Clock::now().time_since_epoch().count();
}

LoopbackServer::~LoopbackServer() {
    // Does nothing if the derived destructor has already joined the thread. The connections are
    // closed only after that, since the loop uses the same list.
    stop();
    for (Connection& connection : connections_) {
        ::close(connection.fd);
    }
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void LoopbackServer::start() {
    thread_ = std::thread([this] { loop(); });
}

void LoopbackServer::stop() {
    if (thread_.joinable()) {
        // Set before the wake byte is written, so the loop sees the flag when the byte ends its
        // poll. It is not cleared again, so a stopped server cannot be restarted.
        stopping_ = true;
        wake();
        thread_.join();
    }
}

std::chrono::steady_clock::time_point LoopbackServer::lastActivity() const {
    return Clock::time_point(Clock::duration(lastActivity_.load()));
}

void LoopbackServer::setAccepting(bool accepting) {
    accepting_ = accepting;
    // The loop reads the flag only while it builds its poll set; the wake makes it rebuild the set
    // now instead of at the next timeout.
    wake();
}

void LoopbackServer::setBacklog(int backlog) {
    ::listen(listener_, backlog);
}

void LoopbackServer::releaseStalled() {
    releasing_ = true;
    wake();
}

void LoopbackServer::wake() {
    const char byte = 0;
    // A failed write can be ignored: if the pipe is full, unread bytes are already there to wake
    // the loop.
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &byte, 1);
}

void LoopbackServer::close(Connection& connection) {
    if (connection.resetWhenSent) {
        // Lingering switched on with a time of 0 makes close() send a reset and throw away unsent
        // data.
        linger hard{1, 0};
        ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(connection.fd);
    --open_;
}

// Sends until the queue is empty or the socket takes no more. After EAGAIN the position is kept in
// sent, and the loop comes back when the socket is writable. Other errors mark the connection for
// closing. A dripping connection leaves after one byte and sets the time of its next.
void LoopbackServer::flush(Connection& connection) {
    while (!connection.out.empty()) {
        const std::string_view part = connection.out.front();
        const std::size_t want = connection.drips ? 1 : part.size() - connection.sent;
        // An empty part, such as the body of a redirect, skips send() and counts as sent, so it is
        // removed like any other. MSG_NOSIGNAL turns a write to a closed peer into an error
        // instead of a SIGPIPE that would end the test program.
        const ssize_t n =
            want == 0 ? 0
                      : ::send(connection.fd, part.data() + connection.sent, want, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                connection.closing = true;
            }
            return;
        }
        lastActivity_ = Clock::now().time_since_epoch().count();
        connection.sent += static_cast<std::size_t>(n);
        if (connection.sent >= part.size()) {
            connection.out.erase(connection.out.begin());
            connection.sent = 0;
        }
        if (connection.drips) {
            connection.nextDrip = Clock::now() + std::chrono::seconds(1);
            return;
        }
    }
}

// Each pass first settles and removes finished connections, then polls the rest, then handles what
// poll reported. Code further down only sets closing; the descriptor is closed at the top of the
// next pass, so no entry disappears while polled and polledConnections are being walked together.
void LoopbackServer::loop() {
    std::vector<pollfd> polled;
    std::vector<Connection*> polledConnections;
    while (!stopping_) {
        const auto now = Clock::now();
        // The exchange takes the request and clears it in one step, so a release asked for during
        // this pass is kept for the next one.
        if (releasing_.exchange(false)) {
            for (Connection& connection : connections_) {
                if (!connection.reads && connection.out.empty()) {
                    connection.closing = true;
                }
            }
        }
        // Sending the last byte and closing are separate steps: an emptied queue with a close or
        // reset wanted becomes closing here. It also ends connections that had nothing to send,
        // such as one that delivered a frame message.
        for (Connection& connection : connections_) {
            if (!connection.closing && connection.out.empty() &&
                (connection.closeWhenSent || connection.resetWhenSent)) {
                connection.closing = true;
            }
        }
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (it->closing) {
                close(*it);
                lastActivity_ = now.time_since_epoch().count();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }

        polled.clear();
        polledConnections.clear();
        polled.push_back({wakeRead_, POLLIN, 0});
        // Read once per pass. The flag may change during poll(), and the positions in polled
        // depend on whether the listener was added at index 1.
        const bool accepting = accepting_;
        if (accepting) {
            polled.push_back({listener_, POLLIN, 0});
        }
        int timeoutMs = 50;
        for (Connection& connection : connections_) {
            short events = connection.reads ? POLLIN : 0;
            if (!connection.out.empty()) {
                if (!connection.drips || connection.nextDrip <= now) {
                    events |= POLLOUT;
                } else {
                    // The cast rounds down, so 1 is added: with 0.4 ms left the wait would be 0
                    // and the loop would spin. With 20.4 ms left it polls for 21 ms; with a full
                    // second left the 50 ms limit applies.
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          connection.nextDrip - now)
                                          .count() +
                                      1;
                    timeoutMs = std::min(timeoutMs, static_cast<int>(wait));
                }
            }
            polled.push_back({connection.fd, events, 0});
            polledConnections.push_back(&connection);
        }
        if (::poll(polled.data(), polled.size(), timeoutMs) < 0) {
            // After a failed poll, for example one interrupted by a signal, revents says nothing
            // useful, so the set is built afresh.
            continue;
        }

        if ((polled[0].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        // Connections begin after the wake pipe and, if present, the listener, so polled[i]
        // belongs to polledConnections[i - first].
        const std::size_t first = accepting ? 2 : 1;
        for (std::size_t i = first; i < polled.size(); ++i) {
            Connection& connection = *polledConnections[i - first];
            const short revents = polled[i].revents;
            if ((revents & POLLIN) != 0) {
                char buffer[65536];
                const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    lastActivity_ = Clock::now().time_since_epoch().count();
                    connection.in.append(buffer, static_cast<std::size_t>(n));
                    onReceive(connection);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    connection.closing = true;
                    continue;
                }
            } else if ((revents & (POLLERR | POLLHUP)) != 0) {
                connection.closing = true;
                continue;
            }
            // Tried even if poll did not report the socket as writable, so a reply just queued by
            // onReceive() goes out in the same pass. The socket is non-blocking, so a full buffer
            // costs only an EAGAIN.
            if (!connection.closing && !connection.out.empty() &&
                (!connection.drips || connection.nextDrip <= Clock::now())) {
                flush(connection);
            }
        }
        if (accepting && (polled[1].revents & POLLIN) != 0) {
            // Takes all waiting connections until accept4() fails, normally because the queue is
            // empty. They have no entry in polled and are first polled in the next pass.
            for (;;) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    break;
                }
                ++accepted_;
                ++open_;
                lastActivity_ = Clock::now().time_since_epoch().count();
                Connection& connection = connections_.emplace_back();
                connection.fd = fd;
                onAccept(connection);
            }
        }
    }
}

HostileService::HostileService(ServiceMode mode, const TunerStatus& record)
    : LoopbackServer(mode == ServiceMode::BacklogFull ? 0 : 16), mode_(mode), record_(record) {
    if (mode == ServiceMode::BacklogFull) {
        setAccepting(false);
        // A backlog of 0 holds one finished handshake; two of our own make sure it is full, so
        // the panel's handshake is never completed.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, because a connect() that finds the backlog full would otherwise hold
            // up the constructor.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in address = loopbackAddress(port());
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
        }
        // Gives the kernel time to finish the handshake that fits before a client tries to
        // connect.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    start();
}

HostileService::~HostileService() {
    stop();
    for (int fd : fillers_) {
        ::close(fd);
    }
}

// Leaving BacklogFull frees the filler connections and widens the backlog. The new mode is stored
// before accepting is switched on, so that connections already waiting in the queue are accepted
// under it.
void HostileService::setMode(ServiceMode mode) {
    if (mode_ == ServiceMode::BacklogFull && mode != ServiceMode::BacklogFull) {
        for (int fd : fillers_) {
            ::close(fd);
        }
        fillers_.clear();
        setBacklog(16);
        mode_ = mode;
        setAccepting(true);
        return;
    }
    mode_ = mode;
}

void HostileService::onAccept(Connection& connection) {
    const ServiceMode mode = mode_;
    // The mode is copied into the connection, so a later setMode() does not change how this one is
    // treated.
    connection.mode = static_cast<int>(mode);
    switch (mode) {
        case ServiceMode::StallAfterAccept:
            connection.reads = false;
            break;
        case ServiceMode::CloseBeforeReading:
            connection.closing = true;
            break;
        default:
            break;
    }
}

// Called after each read with all the bytes received so far. The first byte is the command. Once a
// reply or close has been decided, further bytes are ignored, so a command sent in pieces is not
// answered twice.
void HostileService::onReceive(Connection& connection) {
    if (connection.closeWhenSent || connection.resetWhenSent || connection.in.empty()) {
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(&record_);
    const std::string_view record(bytes, sizeof record_);
    const auto command = static_cast<std::uint8_t>(connection.in[0]);
    switch (static_cast<ServiceMode>(connection.mode)) {
        case ServiceMode::Answer:
            if (command == CommandQueryStatus) {
                connection.out.push_back(record);
                connection.closeWhenSent = true;
            } else if (command == CommandSetLandscapeFrame || command == CommandSetPortraitFrame) {
                // A frame message may arrive in pieces; until the command byte and the whole
                // rectangle are there, the connection just stays open.
                if (connection.in.size() >= 1 + sizeof(CGRect)) {
                    ++frames_;
                    connection.closeWhenSent = true;
                }
            } else {
                connection.closing = true;
            }
            break;
        case ServiceMode::Drip:
            connection.out.push_back(record);
            connection.drips = true;
            // The first byte is due at once and the others follow a second apart, so a record of
            // 308 bytes takes about 307 seconds.
            connection.nextDrip = std::chrono::steady_clock::now();
            connection.closeWhenSent = true;
            break;
        case ServiceMode::ResetMidReply:
            connection.out.push_back(record.substr(0, 100));
            connection.resetWhenSent = true;
            break;
        case ServiceMode::Flood:
            connection.out.push_back(floodBytes());
            connection.closeWhenSent = true;
            break;
        default:
            connection.closing = true;
            break;
    }
}

HostileSite::HostileSite(SiteMode mode, std::string body)
    : LoopbackServer(16), mode_(mode), body_(std::move(body)) {
    start();
}

HostileSite::~HostileSite() {
    stop();
}

std::string HostileSite::base() const {
    return "http://127.0.0.1:" + std::to_string(port());
}

bool HostileSite::quiet() const {
    // Having no open connection is not enough, since a client may be between two redirects or
    // retries; the 300 ms without activity cover such gaps.
    return openConnections() == 0 &&
           std::chrono::steady_clock::now() - lastActivity() > std::chrono::milliseconds(300);
}

void HostileSite::onAccept(Connection& /*connection*/) {}

// Waits for the blank line that ends the request headers, then picks the reply by path and mode. A
// connection that is stalled or already answered is left alone, so its request is counted once.
// Headers that pass 65536 bytes without ending close the connection.
void HostileSite::onReceive(Connection& connection) {
    if (!connection.reads || connection.closeWhenSent) {
        return;
    }
    const std::size_t end = connection.in.find("\r\n\r\n");
    if (end == std::string::npos) {
        connection.closing = connection.in.size() > 65536;
        return;
    }
    ++requests_;
    // "GET /nag.html HTTP/1.1"
    const std::size_t pathStart = connection.in.find(' ') + 1;
    const std::string path =
        connection.in.substr(pathStart, connection.in.find(' ', pathStart) - pathStart);

    static constexpr std::string_view notFound = "<html><body>Not Found</body></html>\n";
    static constexpr std::string_view serverError = "<html><body>Server Error</body></html>\n";
    auto respond = [&](const char* status, std::string_view body, const std::string& extra) {
        // The head is built in the connection itself because out holds only views. It must be
        // complete before the view is taken, as a later change could move its storage.
        connection.ownOut = std::string("HTTP/1.1 ") + status +
                            "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra +
                            "\r\n";
        connection.out = {connection.ownOut, body};
        connection.closeWhenSent = true;
    };
    if (path != "/nag.html" && path != "/loop.html") {
        respond("404 Not Found", notFound, {});
        return;
    }
    switch (mode_) {
        case SiteMode::Stall:
            connection.reads = false;
            // Covers a request that arrives after release(). That method sets released_ before it
            // asks the loop to end stalled connections, so a request either sees the flag here or
            // is already stalled when the loop acts on it.
            connection.closing = released_;
            break;
        case SiteMode::Flood:
            respond("200 OK", floodBytes(), {});
            break;
        case SiteMode::NotFound:
            respond("404 Not Found", notFound, {});
            break;
        case SiteMode::ServerError:
            respond("500 Internal Server Error", serverError, {});
            break;
        case SiteMode::Answer:
            respond("200 OK", body_, {});
            break;
        case SiteMode::RedirectLoop:
            respond("301 Moved Permanently", {},
                    "Location: " + base() + (path == "/nag.html" ? "/loop.html" : "/nag.html") +
                        "\r\n");
            break;
    }
}

}  // namespace kavex::hostile
