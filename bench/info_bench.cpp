// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The information page: time from `info` to the first page shown (loadFinished true) in the
// panel, which loads the web engine plugin (and makes the shared GL context) at that moment.
// Floors, from a bare QWebEngineView program that links the engine and loads the same page:
//   info/bare        from creating its view to the page shown: the engine's own work, without
//                    the libraries and GL driver it mapped at its start;
//   info/bare_launch from its launch to the page shown: what showing the page costs a program
//                    that has it from the start;
//   info/fair        the same less a minimal Qt window's launch to shown, the two taken one after
//                    the other in each iteration: the page's own cost above a program that shows
//                    a window, which is what the panel has already paid when `info` comes.
// Each iteration is one fresh process, so every run pays the engine's first start; repeat with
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

void showPage(benchmark::State& state, std::vector<std::string> args, std::string platform,
              bool fromLaunch) {
    ChildTimes last;
    for (auto _ : state) {
        last = runChild(args, platform);
        const double milliseconds = fromLaunch ? last.launched : last.printed;
        if (last.printed < 0 || milliseconds < 0) {
            state.SkipWithError("the page was not shown");
            break;
        }
        state.SetIterationTime(milliseconds / 1000.0);
    }
    state.counters["peak_rss"] =
        benchmark::Counter(static_cast<double>(last.peakRssKb) * 1024,
                           benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

// The bare program's launch to the page shown, less a minimal window's launch to shown.
void fairFloor(benchmark::State& state, std::vector<std::string> args, std::string platform) {
    for (auto _ : state) {
        const ChildTimes page = runChild(args, platform);
        const ChildTimes window = runChild({KAVEX_MINIMAL_PANEL_BINARY, "--no-store"}, platform,
                                           {"KAVEX_EXIT_AFTER_SHOWN=1"});
        if (page.printed < 0 || page.launched < 0 || window.launched < 0) {
            state.SkipWithError("the page or the window was not shown");
            break;
        }
        state.SetIterationTime((page.launched - window.launched) / 1000.0);
    }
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
    struct Program {
        std::string name;
        std::vector<std::string> args;
        bool fromLaunch;
    };
    const std::string page = server().base() + "/info13.html";
    const Program programs[] = {
        {"panel", {selfPath(), "--panel-child"}, false},
        {"bare", {KAVEX_INFO_BARE_BINARY, page}, false},
        {"bare_launch", {KAVEX_INFO_BARE_BINARY, page, "--at-once"}, true},
    };
    for (const std::string& platform : platforms) {
        for (const Program& program : programs) {
            // The first start of each warms the file cache for the measured ones.
            runChild(program.args, platform);
            benchmark::RegisterBenchmark(("info/" + program.name + "/" + platform).c_str(),
                                         showPage, program.args, platform, program.fromLaunch)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
        const std::vector<std::string> bareLaunch{KAVEX_INFO_BARE_BINARY, page, "--at-once"};
        runChild({KAVEX_MINIMAL_PANEL_BINARY, "--no-store"}, platform,
                 {"KAVEX_EXIT_AFTER_SHOWN=1"});
        benchmark::RegisterBenchmark(("info/fair/" + platform).c_str(), fairFloor, bareLaunch,
                                     platform)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
