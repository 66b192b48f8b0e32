#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/Loopback.h"

namespace kavex::test {

// One accepted connection as the peer saw it.
struct PeerConnection {
    int fd = -1;
    int stopFd = -1;  // readable once the peer is shutting down
    std::vector<std::uint8_t> received;
    bool sawEnd = false;  // the other side closed (end of stream or reset)

    // Reads until count more bytes have arrived, the other side closes, or the peer stops.
    void read(std::size_t count);
    void readToEnd();
    void write(const std::vector<std::uint8_t>& bytes);
    // Keeps the connection open and silent until the peer stops (or a few seconds passed).
    void holdUntilStopped();
    // Closes with a reset (SO_LINGER 0) instead of an orderly close.
    void reset();
};

// A TCP peer on 127.0.0.1 and a free port, served by its own thread one connection at a time:
// each accepted connection is handed to the script, then closed (unless the script did).
class FakePeer {
public:
    using Script = std::function<void(PeerConnection&)>;

    explicit FakePeer(Script script);
    ~FakePeer();
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    std::uint16_t port() const { return port_; }
    // The first count connections once the script is done with them; fails the test if they do
    // not come within a few seconds.
    std::vector<PeerConnection> connections(std::size_t count);

private:
    void serve();

    Script script_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<PeerConnection> done_;
    std::thread thread_;
};

// A listening socket on 127.0.0.1 and a free port that never accepts, its queue already full:
// a connection to it neither completes nor fails.
class FullListener {
public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    std::uint16_t port_ = 0;
};

}  // namespace kavex::test
