// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "service/ServiceLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavex {

namespace {

// Milliseconds left before the deadline, at least 0.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for events on fd until the deadline; true when they came.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Sends all of data or gives up at the deadline; MSG_NOSIGNAL keeps a dead peer from raising
// SIGPIPE. flags adds MSG_MORE when the next send completes the message.
bool sendAll(int fd, const void* data, std::size_t size,
             std::chrono::steady_clock::time_point deadline, bool& hitBound, int flags = 0) {
    auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL | flags);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                hitBound = remainingMs(deadline) == 0;
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_aton("127.0.0.1", &address.sin_addr);
    return address;
}

}  // namespace

int ServiceLink::connectService(std::uint8_t command, bool moreFollows) {
    start_ = std::chrono::steady_clock::now();
    deadline_ = start_ + exchangeBound;
    lastSucceeded_ = false;
    lastFailedOrSlow_ = true;
    lastHitBound_ = false;
    commandSent_ = false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in address = loopbackAddress(port_);
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // On the loopback address the handshake is over by the time connect returns, so the command
    // goes out at once instead of after a wait for writability; while the connection is still
    // pending the send would block, and sendAll waits for it within the deadline. A connection
    // that failed makes the send fail.
    // With more to follow, the byte waits in the kernel for the rest, so that the whole message
    // leaves as one segment.
    if (result == 0 || errno == EINPROGRESS || errno == EINTR) {
        commandSent_ =
            sendAll(fd, &command, 1, deadline_, lastHitBound_, moreFollows ? MSG_MORE : 0);
    }
    // A failed connect leaves an unusable socket; the caller's later steps fail in turn.
    return fd;
}

void ServiceLink::readStatus() {
    int fd = connectService(CommandQueryStatus);
    if (fd < 0) {
        return;
    }
    // TCP keeps no message boundaries: gather until the whole record, the close, or the deadline.
    // Whatever arrived has replaced the start of the record; the rest keeps its contents. The
    // reply cannot be there yet as the command leaves, so each read waits for it first rather
    // than find nothing.
    auto* record = reinterpret_cast<std::uint8_t*>(&status);
    std::size_t received = 0;
    while (received < sizeof status) {
        if (!waitFor(fd, POLLIN, deadline_)) {
            lastHitBound_ = remainingMs(deadline_) == 0;
            break;
        }
        ssize_t n = ::recv(fd, record + received, sizeof status - received, 0);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    finish(received == sizeof status);
}

void ServiceLink::sendFrame(bool landscape, const CGRect& frame) {
    int fd = connectService(landscape ? CommandSetLandscapeFrame : CommandSetPortraitFrame, true);
    if (fd < 0) {
        return;
    }
    const bool sent = commandSent_ && sendAll(fd, &frame, sizeof frame, deadline_, lastHitBound_);
    ::close(fd);
    finish(sent);
}

void ServiceLink::finish(bool succeeded) {
    lastSucceeded_ = succeeded;
    lastFailedOrSlow_ = !succeeded || std::chrono::steady_clock::now() - start_ > slowAfter_;
}

}  // namespace kavex
