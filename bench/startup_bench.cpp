// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up: kavex-tuner from its start until its window has been shown (it quits there with
// KAVEX_EXIT_AFTER_SHOWN), against a plain Qt Widgets program with as many widgets that writes
// the panel's store through before its window shows, as the launch must (minimal), and, for
// comparison, the same program writing nothing (minimal_no_store). Each iteration is one
// process: the time is the wall time from spawn to the child's "shown", exit_ms the time to its
// end, cpu_ms its CPU time (user plus system, all threads, to its end) and peak_rss its peak
// resident memory, both from wait4. Offscreen always; on X as well when DISPLAY is set, under
// Wayland when WAYLAND_DISPLAY is.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchService.h"
#include "tests/support/Loopback.h"

namespace {

// What every launch shares: a private settings folder, and a loopback port that refuses
// connections, so that nothing reaches the network or the user's files. The refusing site never
// gives a reminder file, so a download is due at every launch; with noDownload the store says a
// donate control was tapped, as after one, and no launch downloads.
struct Surroundings {
    explicit Surroundings(bool noDownload) {
        char pattern[] = "/tmp/kavex-startup-XXXXXX";
        configHome = ::mkdtemp(pattern);
        if (noDownload) {
            std::filesystem::create_directories(configHome + "/Kavex");
            std::ofstream(configHome + "/Kavex/KavexTuner.conf") << "[General]\ndonated=true\n";
        }
    }
    ~Surroundings() { std::filesystem::remove_all(configHome); }
    std::string configHome;
    kavex::test::ClosedPort refusing;
    std::string port = std::to_string(refusing.port());
};

Surroundings& surroundings(bool noDownload) {
    static Surroundings usual(false);
    static Surroundings quiet(true);
    return noDownload ? quiet : usual;
}

struct Outcome {
    bool ok = false;
    double shownSeconds = 0;  // spawn to "shown" on the child's standard output
    double exitSeconds = 0;   // spawn to the end of the process
    double cpuSeconds = 0;    // user plus system time of the process
    long peakRssKb = 0;
};

int msLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads the child's output until it says "shown"; false at its end or the deadline.
bool waitShown(int output, std::chrono::steady_clock::time_point deadline) {
    std::string seen;
    while (seen.find("shown\n") == std::string::npos) {
        pollfd entry{output, POLLIN, 0};
        if (::poll(&entry, 1, msLeft(deadline)) <= 0) {
            return false;
        }
        char buffer[256];
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Spawns the program (args) with the platform plugin given and waits (at most 30 s) for it to
// show its window and end.
Outcome launch(const std::vector<std::string>& args, const std::string& platform, bool noDownload,
               const std::vector<std::string>& environment = {}) {
    Surroundings& s = surroundings(noDownload);
    std::vector<std::string> overrides = {
        "QT_QPA_PLATFORM=" + platform,     "KAVEX_EXIT_AFTER_SHOWN=1",
        "XDG_CONFIG_HOME=" + s.configHome, "KAVEX_INFO_SITE_BASE=http://127.0.0.1:" + s.port,
        "KAVEX_SERVICE_PORT=" + s.port,
    };
    overrides.insert(overrides.end(), environment.begin(), environment.end());

    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(30);
    const kavex::bench::SpawnedChild child = kavex::bench::spawnWithOutput(args, overrides);
    if (child.pid < 0) {
        return outcome;
    }
    const pid_t pid = child.pid;
    const bool shown = waitShown(child.output, deadline);
    const auto shownAt = std::chrono::steady_clock::now();
    ::close(child.output);
    // A process descriptor to wait on with a limit (the libc wrapper's header lacks C linkage).
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd entry{pidfd, POLLIN, 0};
    if (!shown || (pidfd >= 0 && ::poll(&entry, 1, msLeft(deadline)) != 1)) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    outcome.ok = shown && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.shownSeconds = std::chrono::duration<double>(shownAt - start).count();
    outcome.exitSeconds = std::chrono::duration<double>(end - start).count();
    outcome.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    outcome.peakRssKb = usage.ru_maxrss;
    return outcome;
}

void startup(benchmark::State& state, const std::vector<std::string>& args,
             const std::string& platform, bool noDownload,
             const std::vector<std::string>& environment) {
    Outcome last;
    for (auto _ : state) {
        last = launch(args, platform, noDownload, environment);
        if (!last.ok) {
            state.SkipWithError("the program did not show its window and quit");
            break;
        }
        state.SetIterationTime(last.shownSeconds);
    }
    state.counters["peak_rss"] =
        benchmark::Counter(static_cast<double>(last.peakRssKb) * 1024,
                           benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["exit_ms"] = last.exitSeconds * 1000;
    state.counters["cpu_ms"] = last.cpuSeconds * 1000;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const std::vector<std::string> platforms = kavex::bench::availablePlatforms();
    struct Program {
        std::string name;
        std::vector<std::string> args;
        bool downloads;  // measured with a download due and without
    };
    std::vector<Program> programs = {
        {"tuner", {KAVEX_TUNER_BINARY}, true},
        {"minimal", {KAVEX_MINIMAL_PANEL_BINARY}, false},
        {"minimal_no_store", {KAVEX_MINIMAL_PANEL_BINARY, "--no-store"}, false},
        {"minimal_panel_texts", {KAVEX_MINIMAL_PANEL_BINARY, "--panel-texts"}, false},
    };
    // Another kavex-tuner (an earlier build, say), measured in the same run for a before and after.
    if (const char* other = std::getenv("KAVEX_BENCH_OTHER_TUNER"); other != nullptr && *other) {
        programs.push_back({"other_tuner", {other}, true});
    }
    auto add = [](const std::string& name, const std::vector<std::string>& args,
                  const std::string& platform, bool noDownload,
                  const std::vector<std::string>& environment = {}) {
        // A first launch warms the file cache and the font cache for the measured ones.
        launch(args, platform, noDownload, environment);
        benchmark::RegisterBenchmark((name + "/" + platform).c_str(), startup, args, platform,
                                     noDownload, environment)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    for (const std::string& platform : platforms) {
        for (const Program& program : programs) {
            add(program.name, program.args, platform, false);
            // The panel's launches with no download due: the network stack is loaded only for one.
            if (program.downloads) {
                add(program.name + "_no_download", program.args, platform, true);
            }
        }
        // Under Wayland a plain window maps the GL driver for Qt's EGL buffer integration, which
        // the panel goes without: the floor for the same job goes without it too.
        if (platform == "wayland") {
            const std::vector<std::string> shm{"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none"};
            add("minimal_shm", {KAVEX_MINIMAL_PANEL_BINARY}, platform, false, shm);
            add("minimal_shm_no_store", {KAVEX_MINIMAL_PANEL_BINARY, "--no-store"}, platform, false,
                shm);
            add("minimal_shm_panel_texts", {KAVEX_MINIMAL_PANEL_BINARY, "--panel-texts"}, platform,
                false, shm);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
