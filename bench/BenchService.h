#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Geometry.h"
#include "service/TunerStatus.h"

namespace kavex::bench {

// An in-process stand-in for the service, on its own thread: a status query gets a 308-byte
// record (on each port the replies take turns), a frame command has its 16 bytes read. Then it
// waits for the client's close and resets the connection, so that no TIME_WAIT piles up: tens
// of thousands of those per run slow down every later connect. Clients go round its ports.
class BenchService {
public:
    static constexpr std::size_t portCount = 4;

    explicit BenchService(std::vector<TunerStatus> replies = {TunerStatus::initial()});
    ~BenchService();
    BenchService(const BenchService&) = delete;
    BenchService& operator=(const BenchService&) = delete;

    const std::array<std::uint16_t, portCount>& ports() const { return ports_; }
    // Connections served so far, each to its end.
    std::uint64_t served() const { return served_.load(std::memory_order_acquire); }
    // Waits until count connections have been served; false when that takes over a second.
    bool waitServed(std::uint64_t count) const;

private:
    void run();
    void serve(int fd, std::size_t port);

    std::vector<TunerStatus> replies_;
    std::array<int, portCount> listeners_{};
    std::array<std::uint16_t, portCount> ports_{};
    int stopPipe_[2] = {-1, -1};
    std::array<std::uint64_t, portCount> queries_{};  // status queries on each port
    std::atomic<std::uint64_t> served_{0};
    std::thread thread_;
};

// The same exchanges written plainly: blocking socket, connect, write, read, close; no bound on
// any wait and no care for SIGPIPE. The floor that the link is measured against.
bool bareStatusExchange(std::uint16_t port, TunerStatus& record);
bool bareFrameExchange(std::uint16_t port, bool landscape, const CGRect& frame);

// A child process with its standard output on a pipe and its standard error dropped, started
// in this process's environment with each NAME=value of overrides in place of NAME.
struct SpawnedChild {
    pid_t pid = -1;   // -1 when it could not be started
    int output = -1;  // the read end of its standard output; the caller closes it
};
SpawnedChild spawnWithOutput(const std::vector<std::string>& args,
                             const std::vector<std::string>& overrides);

}  // namespace kavex::bench
