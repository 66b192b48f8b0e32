#pragma once

// Peers that misbehave on purpose, on 127.0.0.1 with a free port: a Kavex2 service and a web
// site. Each runs its own thread with one poll loop; the test's thread only starts, switches
// and stops them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/TunerStatus.h"

namespace kavex::hostile {

// One accepted connection and what is still to go out on it.
struct Connection {
    int fd = -1;
    int mode = 0;
    std::string in;
    std::vector<std::string_view> out;  // sent in order; the views outlive the connection
    std::string ownOut;                 // storage for a reply made for this connection
    std::size_t sent = 0;               // of out.front()
    bool reads = true;                  // false: the peer never reads (stalled)
    bool drips = false;                 // one byte a second
    std::chrono::steady_clock::time_point nextDrip{};
    bool closeWhenSent = false;
    bool resetWhenSent = false;  // SO_LINGER 0: a reset instead of an orderly close
    bool closing = false;
};

class LoopbackServer {
public:
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    virtual ~LoopbackServer();

    std::uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }
    int openConnections() const { return open_; }
    // Time of the last accept, read, send or close.
    std::chrono::steady_clock::time_point lastActivity() const;

protected:
    explicit LoopbackServer(int backlog);
    // Starts the loop; the derived class calls it once it is fully built.
    void start();
    // Stops the loop; the derived class calls it first thing in its destructor.
    void stop();
    void setAccepting(bool accepting);
    void setBacklog(int backlog);
    // Closes every connection that neither reads nor has anything to send.
    void releaseStalled();

    // Loop thread only.
    virtual void onAccept(Connection& connection) = 0;
    virtual void onReceive(Connection& connection) = 0;

    int listener_ = -1;

private:
    void loop();
    void wake();
    void close(Connection& connection);
    void flush(Connection& connection);

    std::uint16_t port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> accepting_{true};
    std::atomic<bool> releasing_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> open_{0};
    std::atomic<std::chrono::steady_clock::rep> lastActivity_{0};
    std::list<Connection> connections_;
    std::thread thread_;
};

enum class ServiceMode {
    Answer,              // the record for command 0; reads the frame for 2 and 3
    StallAfterAccept,    // accepts, then neither reads nor writes
    Drip,                // the record one byte a second
    ResetMidReply,       // 100 bytes of the record, then a reset
    Flood,               // 10 MB instead of 308 bytes
    BacklogFull,         // never accepts; its backlog is kept full
    CloseBeforeReading,  // accepts and closes at once
};

class HostileService : public LoopbackServer {
public:
    HostileService(ServiceMode mode, const TunerStatus& record);
    ~HostileService() override;

    // Applies to connections accepted from now on.
    void setMode(ServiceMode mode);
    // The frame messages received so far (command byte and 16 bytes each).
    int framesReceived() const { return frames_; }

protected:
    void onAccept(Connection& connection) override;
    void onReceive(Connection& connection) override;

private:
    std::atomic<ServiceMode> mode_;
    const TunerStatus record_;
    std::vector<int> fillers_;  // our own connections that fill the backlog
    std::atomic<int> frames_{0};
};

enum class SiteMode {
    Stall,         // reads the request, never answers
    Flood,         // a 10 MB body
    NotFound,      // 404
    ServerError,   // 500
    Answer,        // 200 with the given body
    RedirectLoop,  // 301 between two addresses, for ever
};

class HostileSite : public LoopbackServer {
public:
    explicit HostileSite(SiteMode mode, std::string body = {});
    ~HostileSite() override;

    // "http://127.0.0.1:<port>", the panel's InfoSiteBase.
    std::string base() const;
    int requests() const { return requests_; }
    // Ends the stalled connections, and every request from now on, so that a waiting fetch
    // fails now and its retries too.
    void release() {
        released_ = true;
        releaseStalled();
    }
    // No connection open and nothing happened for a while.
    bool quiet() const;

protected:
    void onAccept(Connection& connection) override;
    void onReceive(Connection& connection) override;

private:
    const SiteMode mode_;
    const std::string body_;
    std::atomic<bool> released_{false};
    std::atomic<int> requests_{0};
};

// 10 MB of filler, shared by every flood.
std::string_view floodBytes();

}  // namespace kavex::hostile
