// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A whole status refresh on the real panel (offscreen Qt widgets) against the plain status
// exchange with the same service.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "BenchService.h"
#include "qt/QtPanel.h"

namespace kavex::bench {
namespace {

// What the service answers in turn: the same record every time (the usual refresh), a record
// that differs in one flag (a refresh after a mode press), or one that differs in every flag
// and in the policy (ten of the eleven buttons change colour).
TunerStatus allSet() {
    TunerStatus a = TunerStatus::initial();
    a.split = a.trace = a.video = a.mirror = a.autoSwitch = a.flip = 1;
    a.orientationPolicy = PolicyApp;
    return a;
}

BenchService& steady() {
    static BenchService instance({allSet()});
    return instance;
}

BenchService& oneFlag() {
    TunerStatus b = allSet();
    b.trace = 0;
    static BenchService instance({allSet(), b});
    return instance;
}

BenchService& everyFlag() {
    TunerStatus b = TunerStatus::initial();
    b.on = 0;
    b.orientationPolicy = PolicyPhone;
    static BenchService instance({allSet(), b});
    return instance;
}

// One panel per port, so the refreshes go round the service's ports like the plain exchange.
void refresh(benchmark::State& state, BenchService& service) {
    std::vector<std::unique_ptr<qt::QtPanel>> panels;
    for (std::uint16_t port : service.ports()) {
        panels.push_back(std::make_unique<qt::QtPanel>(port));
    }
    const std::uint64_t first = service.served();
    std::size_t turn = 0;
    for (auto _ : state) {
        panels[turn++ % panels.size()]->controller().updateStatus(RefreshSender::None);
    }
    checkServed(state, service, first);
}

void bareStatus(benchmark::State& state) {
    bareStatusLoop(state, steady());
}

BENCHMARK_CAPTURE(refresh, steady, steady())
    ->Name("updateStatus/steady")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(refresh, oneFlag, oneFlag())
    ->Name("updateStatus/oneFlag")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(refresh, everyFlag, everyFlag())
    ->Name("updateStatus/everyFlag")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(bareStatus)->Name("bareStatusExchange")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavex::bench
