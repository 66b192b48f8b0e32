// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The information page: time from `info` to the first page shown (loadFinished true) in the
// panel, which loads the web engine plugin (and makes the shared GL context) at that moment.
// Floors, from a bare QWebEngineView program that links the engine and loads the same page, all
// launched in the same iteration as the panel, in turns:
//   bare_time        from creating its view to the page shown: the engine's own work, without
//                    the libraries and GL driver it mapped at its start;
//   bare_launch_time from its launch to the page shown: what showing the page costs a program
//                    that has it from the start;
//   fair_time        the same less a minimal Qt window's launch to shown, the two taken one
//                    after the other: the page's own cost above a program that shows a window,
//                    which is what the panel has already paid when `info` comes.
// Each launch is one fresh process, so every run pays the engine's first start; repeat with
// --benchmark_repetitions, as bench/run.sh does. peak_rss is the peak resident memory of the
// program's own process with the page open (wait4; the engine's renderer processes are the same
// on both sides and not in it). The page is demo/info13.html, served by this benchmark on
// loopback. Offscreen always; on X as well when DISPLAY is set, under Wayland when
// WAYLAND_DISPLAY is.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchService.h"

#include "qt/GlDriverChoice.h"
#include "qt/QtPanel.h"
#include "tests/support/EnginePage.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackSite.h"

namespace {

// The panel side, run as a child: shows the panel, then times info until the page is shown.
int panelChild(int argc, char** argv) {
    // Started as kavex-tuner starts its panel.
    kavex::qt::forgoGlDriver();
    QApplication application(argc, argv);
    kavex::qt::settleGlDriverChoice();
    const kavex::test::ClosedPort nobody;
    kavex::qt::QtPanel panel(nobody.port());
    panel.window()->resize(320, 480);
    panel.window()->show();
    auto* loads = new kavex::test::EngineLoads(
        panel.window()->findChild<QWidget*>(QStringLiteral("infoView")));
    QElapsedTimer clock;
    loads->finished = [&clock](bool ok) {
        std::printf("%.3f\n", ok ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : -1.0);
        std::fflush(stdout);
        std::_Exit(ok ? 0 : 1);
    };
    QTimer::singleShot(200, &application, [&] {
        clock.start();
        panel.controller().info();
    });
    QTimer::singleShot(30000, &application, [] { std::_Exit(2); });
    return QApplication::exec();
}

// Serves the demo page to every GET of it on loopback.
kavex::test::LoopbackSite& server() {
    using kavex::test::LoopbackSite;
    static LoopbackSite instance;
    [[maybe_unused]] static const bool scripted = [] {
        const auto file =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "demo" / "info13.html";
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        instance.answer("/info13.html", {LoopbackSite::page(text.str())});
        instance.otherwise({LoopbackSite::response(
            404, "Content-Type: text/html; charset=utf-8\r\n", "<p>none</p>")});
        return true;
    }();
    return instance;
}

struct ChildTimes {
    double printed = -1;   // what the child measured itself
    double launched = -1;  // from its spawn to its answer, measured here
    long peakRssKb = 0;
};

// Runs a child that prints one number of milliseconds when the page is shown.
ChildTimes runChild(const std::vector<std::string>& args, const std::string& platform,
                    const std::vector<std::string>& more = {}) {
    std::vector<std::string> overrides = {
        "QT_QPA_PLATFORM=" + platform,
        "KAVEX_INFO_SITE_BASE=" + server().base(),
        "XDG_CONFIG_HOME=/tmp/kavex-info-bench",
    };
    overrides.insert(overrides.end(), more.begin(), more.end());
    ChildTimes times;
    const auto start = std::chrono::steady_clock::now();
    const kavex::bench::SpawnedChild child = kavex::bench::spawnWithOutput(args, overrides);
    if (child.pid < 0) {
        return times;
    }
    const pid_t pid = child.pid;
    std::string text;
    char buffer[256];
    for (;;) {
        pollfd entry{child.output, POLLIN, 0};
        if (::poll(&entry, 1, 30000) != 1) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        if (text.empty()) {
            times.launched =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(child.output);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    times.peakRssKb = usage.ru_maxrss;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        times.printed = std::strtod(text.c_str(), nullptr);
    } else {
        times.launched = -1;
    }
    return times;
}

struct Programs {
    std::vector<std::string> panel;
    std::vector<std::string> bare;        // times itself from the creation of its view
    std::vector<std::string> bareLaunch;  // makes its view at once: timed from its launch
    std::vector<std::string> window;      // the minimal window, to its first frame
};

// The panel and its floors, one launch of each an iteration, taken in turns: a machine's load
// at a moment falls on all of them alike, where benchmarks of their own met loads far apart and
// the ratios moved by more than the goals' margins. Which goes first changes at every iteration.
// The benchmark's time is the panel's; bare_time, bare_launch_time and fair_time (the bare
// program's launch less the window's, the two launches taken one after the other) are the
// floors', in seconds; peak_rss and bare_launch_peak_rss the peak memories.
void showPage(benchmark::State& state, Programs programs, std::string platform) {
    static unsigned rounds = 0;
    ChildTimes panel, bare, bareLaunch, window;
    double bareTotal = 0, bareLaunchTotal = 0, fairTotal = 0;
    for (auto _ : state) {
        const unsigned first = rounds++;
        for (unsigned turn = 0; turn < 3; ++turn) {
            switch ((first + turn) % 3) {
                case 0:
                    panel = runChild(programs.panel, platform);
                    break;
                case 1:
                    bare = runChild(programs.bare, platform);
                    break;
                default:
                    bareLaunch = runChild(programs.bareLaunch, platform);
                    window = runChild(programs.window, platform, {"KAVEX_EXIT_AFTER_SHOWN=1"});
                    break;
            }
        }
        if (panel.printed < 0 || bare.printed < 0 || bareLaunch.printed < 0 ||
            bareLaunch.launched < 0 || window.launched < 0) {
            state.SkipWithError("a page or the window was not shown");
            break;
        }
        state.SetIterationTime(panel.printed / 1000.0);
        bareTotal += bare.printed / 1000.0;
        bareLaunchTotal += bareLaunch.launched / 1000.0;
        fairTotal += (bareLaunch.launched - window.launched) / 1000.0;
    }
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["bare_time"] = benchmark::Counter(bareTotal, perIteration);
    state.counters["bare_launch_time"] = benchmark::Counter(bareLaunchTotal, perIteration);
    state.counters["fair_time"] = benchmark::Counter(fairTotal, perIteration);
    const auto memory = [](const ChildTimes& times) {
        return benchmark::Counter(static_cast<double>(times.peakRssKb) * 1024,
                                  benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    };
    state.counters["peak_rss"] = memory(panel);
    state.counters["bare_launch_peak_rss"] = memory(bareLaunch);
}

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--panel-child") == 0) {
        return panelChild(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const std::vector<std::string> platforms = kavex::bench::availablePlatforms();
    const std::string page = server().base() + "/info13.html";
    const Programs programs{
        {selfPath(), "--panel-child"},
        {KAVEX_INFO_BARE_BINARY, page},
        {KAVEX_INFO_BARE_BINARY, page, "--at-once"},
        {KAVEX_MINIMAL_PANEL_BINARY, "--no-store"},
    };
    for (const std::string& platform : platforms) {
        // The first start of each warms the file cache for the measured ones.
        for (const auto* args : {&programs.panel, &programs.bare, &programs.bareLaunch}) {
            runChild(*args, platform);
        }
        runChild(programs.window, platform, {"KAVEX_EXIT_AFTER_SHOWN=1"});
        benchmark::RegisterBenchmark(("info/panel/" + platform).c_str(), showPage, programs,
                                     platform)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
