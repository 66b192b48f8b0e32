// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Loopback sockets for the stand-in peers of tests, benchmarks and fuzzing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kavex::test {

inline sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A TCP socket bound to 127.0.0.1 at a port of the system's choosing, which goes to port. It
// listens with the backlog given, or not at all when backlog is negative (then connections to
// the port are refused). flags are added to the socket's type (SOCK_NONBLOCK). -1 on failure.
inline int loopbackListener(std::uint16_t& port, int backlog, int flags = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        (backlog >= 0 && ::listen(fd, backlog) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A port on 127.0.0.1 held bound, with nothing listening on it: connections are refused, and
// no other listener can take the port while this lives.
class ClosedPort {
public:
    ClosedPort() : socket_(loopbackListener(port_, -1)) {}
    ~ClosedPort() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t port() const { return port_; }
    // A web address on the port, for a site that is not there.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::uint16_t port_ = 0;
    int socket_ = -1;
};

}  // namespace kavex::test
