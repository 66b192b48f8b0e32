// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The link's two exchanges against the same exchanges written plainly, with the same service.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchService.h"
#include "service/ServiceLink.h"

namespace kavex::bench {
namespace {

TunerStatus markedRecord() {
    TunerStatus record = TunerStatus::initial();
    record.trace = 1;
    record.orientationPolicy = PolicyLocked;
    record.portraitFrame = {10, 20, 300, 200};
    return record;
}

BenchService& service() {
    static BenchService instance({markedRecord()});
    return instance;
}

std::vector<ServiceLink> links() {
    std::vector<ServiceLink> all;
    for (std::uint16_t port : service().ports()) {
        all.emplace_back(port);
    }
    return all;
}

void readStatus(benchmark::State& state) {
    auto all = links();
    const std::uint64_t first = service().served();
    std::size_t turn = 0;
    for (auto _ : state) {
        all[turn++ % all.size()].readStatus();
    }
    checkServed(state, service(), first);
    const TunerStatus expected = markedRecord();
    for (std::size_t i = 0; i < all.size() && i < turn; ++i) {
        if (std::memcmp(&all[i].status, &expected, sizeof expected) != 0) {
            state.SkipWithError("a reply did not arrive");
            break;
        }
    }
}

void bareStatus(benchmark::State& state) {
    bareStatusLoop(state, service());
}

// A frame exchange is over when the service has read the frame and closed; waiting for that
// also keeps the service's queue from growing during the run.
void sendFrame(benchmark::State& state) {
    auto all = links();
    std::uint64_t served = service().served();
    std::size_t turn = 0;
    const CGRect frame{10, 20, 300, 200};
    for (auto _ : state) {
        all[turn++ % all.size()].sendFrame(false, frame);
        if (!service().waitServed(++served)) {
            state.SkipWithError("the service missed an exchange");
            break;
        }
    }
}

void bareFrame(benchmark::State& state) {
    const auto& ports = service().ports();
    std::uint64_t served = service().served();
    std::size_t turn = 0;
    const CGRect frame{10, 20, 300, 200};
    for (auto _ : state) {
        bareFrameExchange(ports[turn++ % ports.size()], false, frame);
        if (!service().waitServed(++served)) {
            state.SkipWithError("the service missed an exchange");
            break;
        }
    }
}

BENCHMARK(readStatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareStatus)->Name("bareStatusExchange")->Unit(benchmark::kMicrosecond);
BENCHMARK(sendFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareFrame)->Name("bareFrameExchange")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavex::bench
