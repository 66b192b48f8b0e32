// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A stand-in web site on 127.0.0.1 and a free port, for tests and benchmarks: each path answers
// with scripted bytes, optionally holding the connection open afterwards (a stall). Each
// connection has its own thread, so a test may block in a fetch on any thread while it answers.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavex::test {

class LoopbackSite {
public:
    struct Answer {
        std::string bytes;      // status line, headers and body, sent as they are
        bool holdOpen = false;  // then wait until the client closes, or release() or stop()
    };

    // A complete answer that closes the connection after the body.
    static std::string response(int status, const std::string& headers, const std::string& body);
    static std::string page(const std::string& html) {
        return response(200, "Content-Type: text/html; charset=utf-8\r\n", html);
    }
    static std::string redirect(int status, const std::string& location) {
        return response(status, "Location: " + location + "\r\n", "");
    }
    // Reads the request and never answers.
    static Answer stall() { return {"", true}; }

    LoopbackSite();
    ~LoopbackSite() { stop(); }
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;

    // Closes every connection, held ones included, and joins the site's threads.
    void stop();

    std::uint16_t port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void answer(const std::string& path, Answer answer);
    // What a path without an answer gets; at first an empty 404.
    void otherwise(Answer answer);
    // The paths asked for, in order.
    std::vector<std::string> requests();
    bool asked(const std::string& path);
    // Ends the held connections, and holds none from now on, so that a waiting fetch fails now
    // and its retries too.
    void release();
    // No connection open and nothing happened for a while.
    bool quiet() const;

private:
    void acceptLoop();
    bool waitReadable(int fd, bool releasable);
    bool sendAll(int fd, const std::string& bytes);
    void serve(int fd);
    void touch();

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int releasePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<int> open_{0};
    std::atomic<std::chrono::steady_clock::rep> lastActivity_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::map<std::string, Answer> answers_;
    Answer otherwise_;
    std::vector<std::string> requests_;
};

}  // namespace kavex::test
