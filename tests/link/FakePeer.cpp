/*
 * A background thread accepts loopback connections one by one, runs the caller's script on each
 * and files the finished record for the test thread to fetch. The helpers that wait for the other
 * side poll its socket together with the read end of a stop pipe, so closing the pipe's write end
 * wakes them. The list of finished connections is shared by both threads under one mutex and a
 * condition variable. A second kind of listener has no thread: it fills its own queue so that
 * later connection attempts hang.
 */
#include "FakePeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Loopback.h"

namespace kavex::test {

namespace {

// No wait in the fixture is longer than this, so a fault shows as a failure, not a hang.
constexpr std::chrono::seconds patience{5};

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

// A TCP socket bound to 127.0.0.1 and a port of the system's choosing.
int boundSocket(std::uint16_t& port) {
    const int fd = loopbackListener(port, -1);
    check(fd >= 0, "a loopback socket");
    return fd;
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever"; a deadline 3 ms past
// gives 0, which makes poll look once and return.
int msLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is readable; false when the peer is stopping or patience ran out.
bool readable(int fd, int stopFd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        int ready = ::poll(entries, 2, msLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Any event on stopFd wins, even when fd has data too. A hangup or error on fd counts as
        // readable, so that recv can report it.
        return ready > 0 && entries[1].revents == 0;
    }
}

}  // namespace

void PeerConnection::read(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const std::size_t goal = received.size() + count;
    while (received.size() < goal && readable(fd, stopFd, deadline)) {
        std::uint8_t buffer[512];
        // Asking for no more than is missing leaves later bytes in the socket: for a count of 700,
        // at most 512 are taken first and then at most the 188 still missing.
        ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, goal - received.size()), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            sawEnd = true;
            return;
        }
        received.insert(received.end(), buffer, buffer + n);
    }
}

void PeerConnection::readToEnd() {
    while (!sawEnd) {
        const std::size_t before = received.size();
        read(512);
        // Each read has its own deadline, so a slow sender may go on as long as every round brings
        // something.
        if (!sawEnd && received.size() == before) {
            return;  // stopped or out of patience
        }
    }
}

void PeerConnection::write(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would
        // end the test process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void PeerConnection::holdUntilStopped() {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    pollfd entry{stopFd, POLLIN, 0};
    while (::poll(&entry, 1, msLeft(deadline)) < 0 && errno == EINTR) {
    }
}

void PeerConnection::reset() {
    // Lingering for 0 seconds makes close drop unsent data and send a reset. The fd of -1 then
    // tells serve() not to close it again.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    fd = -1;
}

FakePeer::FakePeer(Script script) : script_(std::move(script)) {
    listener_ = boundSocket(port_);
    check(::listen(listener_, 16) == 0, "listen");
    check(::pipe2(stopPipe_, O_CLOEXEC) == 0, "pipe2");
    // Started last, since serve() uses the listener and the pipe at once.
    thread_ = std::thread([this] { serve(); });
}

// Closing the write end raises a hangup on the read end, which ends serve() and any waiting
// script. The descriptors that thread polls are closed only after the join.
FakePeer::~FakePeer() {
    ::close(stopPipe_[1]);
    thread_.join();
    ::close(stopPipe_[0]);
    ::close(listener_);
}

void FakePeer::serve() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries[1].revents != 0) {
            return;
        }
        PeerConnection connection;
        connection.fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection.fd < 0) {
            continue;
        }
        connection.stopFd = stopPipe_[0];
        script_(connection);
        if (connection.fd >= 0) {
            ::close(connection.fd);
        }
        // Filed only after the script has ended and the socket is closed, so connections() never
        // sees one in progress. The script itself runs without the lock.
        std::lock_guard guard(lock_);
        done_.push_back(std::move(connection));
        changed_.notify_all();
    }
}

std::vector<PeerConnection> FakePeer::connections(std::size_t count) {
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, patience, [&] { return done_.size() >= count; })) {
        ADD_FAILURE() << "the peer saw " << done_.size() << " connections, not " << count;
    }
    // A copy made under the lock; it may hold more than count entries, or fewer after a timeout.
    return done_;
}

FullListener::FullListener() {
    listener_ = boundSocket(port_);
    // A backlog of 0 holds one connection; once it is queued, the next handshakes are dropped.
    check(::listen(listener_, 0) == 0, "listen");
    const sockaddr_in address = loopbackAddress(port_);
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because the second connect is meant to stay unanswered and would otherwise
        // hang here.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        check(fd >= 0, "socket");
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        fillers_.push_back(fd);
        if (i == 0) {
            // Writable means the handshake is complete, so the first filler holds the queue's
            // place before the second one tries.
            pollfd entry{fd, POLLOUT, 0};
            check(::poll(&entry, 1, 5000) == 1, "filling the queue");
        }
    }
}

FullListener::~FullListener() {
    for (int fd : fillers_) {
        ::close(fd);
    }
    ::close(listener_);
}

}  // namespace kavex::test
