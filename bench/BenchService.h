// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <chrono>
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

// The median of values, reordering them; 0 for none.
double median(std::vector<double>& values);

// Every exchange of the run reached the service: two an iteration, ours and the floor's.
void checkServed(benchmark::State& state, BenchService& service, std::uint64_t first);

// Ours and its floor taken in turns in one loop, each timed on its own, the one that goes first
// changing at every iteration: whatever load the machine has at a moment falls on both alike.
// Separate benchmarks, even interleaved, met loads tens of percent apart from one repetition to
// the next. The benchmark's time (manual time) is ours, the counter floor_time the floor's,
// means in seconds an exchange; p50 and floor_p50 are the medians of the repetition's
// exchanges. A busy machine puts one exchange in a hundred at ten to forty times the median, on
// either side: a handful of those make a repetition's mean, not its median. A side that returns
// false stops the run.
template <typename Ours, typename Floor>
void measureInTurns(benchmark::State& state, Ours&& ours, Floor&& floor) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> taken[2];  // seconds: ours, the floor's
    for (auto& side : taken) {
        side.reserve(4096);
    }
    bool oursFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool isOurs = (turn == 0) == oursFirst;
            const auto start = Clock::now();
            const bool whole = isOurs ? ours() : floor();
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            if (!whole) {
                state.SkipWithError(isOurs ? "an exchange of ours failed"
                                           : "an exchange of the floor failed");
                return;
            }
            taken[isOurs ? 0 : 1].push_back(took);
            if (isOurs) {
                state.SetIterationTime(took);
            }
        }
        oursFirst = !oursFirst;
    }
    double floorTotal = 0;
    for (double took : taken[1]) {
        floorTotal += took;
    }
    state.counters["floor_time"] =
        benchmark::Counter(floorTotal, benchmark::Counter::kAvgIterations);
    state.counters["p50"] = median(taken[0]);
    state.counters["floor_p50"] = median(taken[1]);
}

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
