// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A whole status refresh on the real panel (offscreen Qt widgets) against the plain status
// exchange with the same service, taken in turns.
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

// Taken in turns with the plain exchange on the same service. The panels have half the service's
// ports and the plain exchange the other half: the replies take turns on each port, so a port
// shared with the plain exchange would give one panel the same record every time.
void refresh(benchmark::State& state, BenchService& service) {
    const auto& ports = service.ports();
    const std::size_t half = ports.size() / 2;
    std::vector<std::unique_ptr<qt::QtPanel>> panels;
    for (std::size_t i = 0; i < half; ++i) {
        panels.push_back(std::make_unique<qt::QtPanel>(ports[i]));
    }
    const std::uint64_t first = service.served();
    TunerStatus record = TunerStatus::initial();
    std::size_t exchanges = 0;
    measureInTurns(
        state,
        [&] {
            auto& controller = panels[exchanges++ / 2 % half]->controller();
            controller.updateStatus(RefreshSender::None);
            return controller.link.lastExchangeSucceeded();
        },
        [&] { return bareStatusExchange(ports[half + exchanges++ / 2 % half], record); });
    checkServed(state, service, first);
}

BENCHMARK_CAPTURE(refresh, steady, steady())
    ->Name("updateStatus/steady")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(refresh, oneFlag, oneFlag())
    ->Name("updateStatus/oneFlag")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(refresh, everyFlag, everyFlag())
    ->Name("updateStatus/everyFlag")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavex::bench
