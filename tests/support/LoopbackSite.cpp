// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/LoopbackSite.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/support/Loopback.h"

namespace kavex::test {

namespace {

using Clock = std::chrono::steady_clock;

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Scripted";
    }
}

}  // namespace

// Each line in headers must bring its own CRLF, since Content-Length follows directly after it; an
// empty string adds no header. The length is the body's size in bytes, so "abc" gives
// Content-Length: 3.
std::string LoopbackSite::response(int status, const std::string& headers,
                                   const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

LoopbackSite::LoopbackSite() : otherwise_{response(404, "", "")} {
    // Starts the quiet() clock at construction; the initial zero would otherwise count as activity
    // long past.
    touch();
    listenFd_ = loopbackListener(port_, 16);
    if (listenFd_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0 ||
        ::pipe2(releasePipe_, O_CLOEXEC) != 0) {
        // A port of 0 marks a site that did not start: no acceptor thread exists, and stop()
        // returns early instead of joining one.
        port_ = 0;
        return;
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void LoopbackSite::stop() {
    // The exchange lets one caller through, so the destructor does nothing after an explicit
    // stop().
    if (stopped_.exchange(true) || port_ == 0) {
        return;
    }
    // Nobody reads this byte, so the pipe stays readable and wakes every poll in every thread,
    // including those that start later.
    [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], "x", 1);
    // The acceptor goes first, because after this join no thread can be added to connections_.
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard guard(lock_);
        // The threads are moved out so that the joins run without lock_; serve() takes that lock,
        // and joining while holding it could deadlock.
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) {
        connection.join();
    }
    for (int fd : {listenFd_, stopPipe_[0], stopPipe_[1], releasePipe_[0], releasePipe_[1]}) {
        ::close(fd);
    }
}

void LoopbackSite::answer(const std::string& path, Answer answer) {
    std::lock_guard guard(lock_);
    answers_[path] = std::move(answer);
}

void LoopbackSite::otherwise(Answer answer) {
    std::lock_guard guard(lock_);
    otherwise_ = std::move(answer);
}

std::vector<std::string> LoopbackSite::requests() {
    std::lock_guard guard(lock_);
    return requests_;
}

bool LoopbackSite::asked(const std::string& path) {
    std::lock_guard guard(lock_);
    return std::find(requests_.begin(), requests_.end(), path) != requests_.end();
}

void LoopbackSite::release() {
    // The byte stays in the pipe, which is why connections held later end at once too.
    [[maybe_unused]] ssize_t n = ::write(releasePipe_[1], "x", 1);
}

bool LoopbackSite::quiet() const {
    // open_ is tested first; a closing connection touches the clock before it lowers open_, so the
    // 300 ms count from its end.
    return open_ == 0 && Clock::now() - Clock::time_point(Clock::duration(lastActivity_.load())) >
                             std::chrono::milliseconds(300);
}

void LoopbackSite::touch() {
    lastActivity_ = Clock::now().time_since_epoch().count();
}

void LoopbackSite::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Counted before the thread exists, so quiet() sees the connection even if its thread has
        // yet to run.
        ++open_;
        touch();
        std::lock_guard guard(lock_);
        connections_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
            touch();
            --open_;
        });
    }
}

// Readable before the site stops (and, when releasable, before it is released).
bool LoopbackSite::waitReadable(int fd, bool releasable) {
    pollfd fds[3] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}, {releasePipe_[0], POLLIN, 0}};
    while (::poll(fds, releasable ? 3 : 2, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // Stop and release win over waiting data. A hang-up or error on fd also counts as readable,
    // leaving recv() to report it.
    return fds[1].revents == 0 && (!releasable || fds[2].revents == 0) && fds[0].revents != 0;
}

// Empty bytes succeed without polling, which is how stall() gets straight to the holding step in
// serve().
bool LoopbackSite::sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
        // MSG_DONTWAIT keeps a full socket buffer from blocking where the stop pipe is not
        // watched; MSG_NOSIGNAL turns a vanished client into an error instead of SIGPIPE. A
        // partial send continues from sent.
        const ssize_t n =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
        touch();
    }
    return true;
}

void LoopbackSite::serve(int fd) {
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        char buffer[4096];
        if (!waitReadable(fd, false)) {
            return;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || request.size() > 65536) {
            return;
        }
        request.append(buffer, static_cast<std::size_t>(n));
        touch();
    }
    // "GET /path HTTP/1.1"
    const std::size_t start = request.find(' ') + 1;
    // For "GET /a HTTP/1.1" the first space is at 3, so start is 4, the next space is at 6 and the
    // path is the two characters "/a".
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Answer answer;
    {
        std::lock_guard guard(lock_);
        // Recorded before any byte is sent, so a client that has its answer will find its path in
        // requests(). The answer is copied under the same lock, and later changes do not reach
        // this connection.
        requests_.push_back(path);
        auto it = answers_.find(path);
        answer = it != answers_.end() ? it->second : otherwise_;
    }
    if (!sendAll(fd, answer.bytes)) {
        return;
    }
    if (!answer.holdOpen) {
        ::shutdown(fd, SHUT_WR);
        return;
    }
    // Whatever the client still sends is discarded; the loop ends when it closes, or on release()
    // or stop().
    for (char buffer[256]; waitReadable(fd, true) && ::recv(fd, buffer, sizeof buffer, 0) > 0;) {
    }
}

}  // namespace kavex::test
