// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "service/TunerStatus.h"
#include "tests/support/LoopbackService.h"

namespace kavex::bench {

// The stand-in service as the benchmarks use it: a status query gets a 308-byte record (on each
// port the replies take turns), a frame command has its 16 bytes read. Then it waits for the
// client's close and resets the connection, so that no TIME_WAIT piles up: tens of thousands of
// those per run slow down every later connect. Clients go round its ports.
class BenchService : public test::LoopbackService {
public:
    static constexpr std::size_t portCount = 4;

    explicit BenchService(std::vector<TunerStatus> replies = {TunerStatus::initial()})
        : LoopbackService(behaviour(), std::move(replies), portCount) {}

private:
    static test::Behaviour behaviour() {
        test::Behaviour b;
        b.awaitsClose = true;
        b.resets = true;
        return b;
    }
};

// The same exchanges written plainly: blocking socket, connect, write, read, close; no bound on
// any wait and no care for SIGPIPE. The floor that the link is measured against.
bool bareStatusExchange(std::uint16_t port, TunerStatus& record);
bool bareFrameExchange(std::uint16_t port, bool landscape, const CGRect& frame);

// Every exchange of the run reached the service.
void checkServed(benchmark::State& state, BenchService& service, std::uint64_t first);

// The status floor: one plain exchange an iteration, round the service's ports.
void bareStatusLoop(benchmark::State& state, BenchService& service);

// The platforms a launch is measured on here: offscreen, and X and Wayland where a display or a
// compositor is named.
std::vector<std::string> availablePlatforms();

// A child process with its standard output on a pipe and its standard error dropped, started
// in this process's environment with each NAME=value of overrides in place of NAME.
struct SpawnedChild {
    pid_t pid = -1;   // -1 when it could not be started
    int output = -1;  // the read end of its standard output; the caller closes it
};
SpawnedChild spawnWithOutput(const std::vector<std::string>& args,
                             const std::vector<std::string>& overrides);

}  // namespace kavex::bench
