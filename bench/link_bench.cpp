// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The link's two exchanges against the same exchanges written plainly, with the same service,
// taken in turns.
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

// Both sides use the same port in an iteration; the iterations go round the ports.
void readStatus(benchmark::State& state) {
    auto all = links();
    const auto& ports = service().ports();
    const std::uint64_t first = service().served();
    const TunerStatus expected = markedRecord();
    TunerStatus record = TunerStatus::initial();
    std::size_t exchanges = 0;
    measureInTurns(
        state,
        [&] {
            ServiceLink& link = all[exchanges++ / 2 % all.size()];
            link.readStatus();
            return link.lastExchangeSucceeded();
        },
        [&] { return bareStatusExchange(ports[exchanges++ / 2 % ports.size()], record); });
    checkServed(state, service(), first);
    for (std::size_t i = 0; i < all.size() && 2 * i < exchanges; ++i) {
        if (std::memcmp(&all[i].status, &expected, sizeof expected) != 0 ||
            std::memcmp(&record, &expected, sizeof expected) != 0) {
            state.SkipWithError("a reply did not arrive");
            break;
        }
    }
}

// A frame exchange is over when the service has read the frame and closed; waiting for that
// also keeps the service's queue from growing during the run.
void sendFrame(benchmark::State& state) {
    auto all = links();
    const auto& ports = service().ports();
    std::uint64_t served = service().served();
    std::size_t exchanges = 0;
    const CGRect frame{10, 20, 300, 200};
    measureInTurns(
        state,
        [&] {
            ServiceLink& link = all[exchanges++ / 2 % all.size()];
            link.sendFrame(false, frame);
            return link.lastExchangeSucceeded() && service().waitServed(++served);
        },
        [&] {
            return bareFrameExchange(ports[exchanges++ / 2 % ports.size()], false, frame) &&
                   service().waitServed(++served);
        });
}

BENCHMARK(readStatus)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(sendFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavex::bench
