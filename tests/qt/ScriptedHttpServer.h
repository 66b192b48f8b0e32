/*
 * Answers HTTP requests on a loopback port with bytes that a test has registered by path. An
 * acceptor thread polls the listening socket and starts one thread per connection, which reads the
 * request head, records the path, looks up its answer and sends it. The answers, the recorded
 * paths and the connection threads are shared with the test under one mutex. Stopping writes to a
 * pipe that the polls also watch, then joins the threads before the descriptors are closed.
 */
#pragma once

// An HTTP server on 127.0.0.1 (a free port) for tests: each path answers with scripted bytes,
// optionally holding the connection open afterwards. It runs on its own threads, so a test may
// block in a fetch on any thread while it answers.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Loopback.h"

namespace kavex::test {

class ScriptedHttpServer {
public:
    struct Answer {
        std::string bytes;      // status line, headers and body, sent as they are
        bool holdOpen = false;  // then wait until the client or the server closes the connection
    };

    // A complete answer that closes the connection after the body.
    static std::string response(int status, const std::string& headers, const std::string& body) {
        // The pieces are joined with nothing between them, so each header passed in has to end in
        // \r\n itself, as the one from redirect() does.
        return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
               body;
    }
    static std::string redirect(int status, const std::string& location) {
        return response(status, "Location: " + location + "\r\n", "");
    }

    ScriptedHttpServer() {
        listenFd_ = loopbackListener(port_, 16);
        if (listenFd_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
            return;
        }
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~ScriptedHttpServer() { stop(); }
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // Closes every connection, held ones included, and joins the server's threads.
    void stop() {
        // The exchange lets one call through, so the destructor does not join a second time after
        // a test has called stop() itself.
        if (stopped_.exchange(true) || port_ == 0) {
            return;
        }
        // Nobody reads this byte, so the pipe stays readable and one write wakes the acceptor and
        // the connection threads alike.
        [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], "x", 1);
        // With the acceptor gone first, no thread can be added to connections_ after the swap
        // below.
        acceptor_.join();
        std::vector<std::thread> connections;
        {
            // Taken out under the lock but joined without it, because serve() takes lock_ too and
            // a join under the lock could wait for ever.
            std::lock_guard guard(lock_);
            connections.swap(connections_);
        }
        for (std::thread& connection : connections) {
            connection.join();
        }
        ::close(listenFd_);
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
    }

    std::uint16_t port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void answer(const std::string& path, Answer answer) {
        std::lock_guard guard(lock_);
        answers_[path] = std::move(answer);
    }
    // The paths asked for, in order.
    std::vector<std::string> requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    void acceptLoop() {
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
            std::lock_guard guard(lock_);
            connections_.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    // Readable before the server stops.
    bool waitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) {
                return false;
            }
        }
        // A stop wins over waiting data. Any other event on fd counts as readable, a hang-up
        // included, and leaves recv() to report it.
        return fds[1].revents == 0 && fds[0].revents != 0;
    }

    void serve(int fd) {
        std::string request;
        // The head may come in several pieces; searching the whole text finds a blank line split
        // between two reads.
        while (request.find("\r\n\r\n") == std::string::npos) {
            char buffer[4096];
            if (!waitReadable(fd)) {
                return;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // "GET /path HTTP/1.1"
        const std::size_t start = request.find(' ') + 1;
        // For "GET /nag.html HTTP/1.1" start is 4 and the next space is at 13, which leaves the 9
        // characters of "/nag.html".
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Answer answer{response(404, "", "")};
        {
            std::lock_guard guard(lock_);
            requests_.push_back(path);
            if (auto it = answers_.find(path); it != answers_.end()) {
                answer = it->second;
            }
        }
        std::size_t sent = 0;
        while (sent < answer.bytes.size()) {
            // send() may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
            // error return instead of a SIGPIPE that would end the test process.
            const ssize_t n =
                ::send(fd, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
        if (!answer.holdOpen) {
            ::shutdown(fd, SHUT_WR);
            return;
        }
        for (char buffer[256]; waitReadable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0;) {
        }
    }

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopped_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
};

}  // namespace kavex::test
