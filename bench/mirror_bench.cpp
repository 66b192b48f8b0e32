// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The service's mirror at 1920 x 1080 and 30 frames a second: its CPU (its capture process's
// included), and the time from capture to paint, against a bare GStreamer pipeline capturing the
// same screen at the same rate in the same run. Both run side by side on one Xvfb with two 1920 x
// 1080 screens: screen 0 shows a picture that changes at every frame, the service's TV window fills
// screen 1.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int boundMs = 10000;

bool waitForLine(QProcess& process, QByteArray& line) {
    QDeadlineTimer deadline(boundMs);
    while (!process.canReadLine() && process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    line = process.readLine();
    return !line.isEmpty();
}

// CPU seconds the process and the processes it started (the service's capture process) have
// used so far, all their threads, from the scheduler's nanosecond account (/proc/PID/stat counts
// in ticks of 10 ms, too coarse for a second's window).
double cpuSeconds(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty()) {
        return -1;
    }
    double total = 0;
    for (const QString& thread : threads) {
        QFile schedstat(tasks.filePath(thread + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            total += schedstat.readAll().split(' ').first().toDouble() / 1e9;
        }
        QFile children(tasks.filePath(thread + QStringLiteral("/children")));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray& child : children.readAll().simplified().split(' ')) {
                if (!child.isEmpty()) {
                    total += std::max(0.0, cpuSeconds(child.toLongLong()));
                }
            }
        }
    }
    return total;
}

struct Setup {
    QProcess xvfb;
    QProcess pattern;
    QProcess service;
    QProcess floor;
    QTemporaryDir dir;
    QString error;
    qint64 logRead = 0;

    Setup() {
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1920x1080x24"), QStringLiteral("-screen"), QStringLiteral("1"),
                    QStringLiteral("1920x1080x24")});
        QByteArray line;
        if (!waitForLine(xvfb, line)) {
            error = QStringLiteral("Xvfb did not start");
            return;
        }
        const QString display = u':' + QString::fromLatin1(line.trimmed());
        const QString source = display + QStringLiteral(".0");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), source);
        pattern.setProcessEnvironment(environment);
        pattern.start(QStringLiteral(KAVEX_MIRROR_PATTERN_BINARY), {QStringLiteral("animate")});
        if (!waitForLine(pattern, line) || line != "shown\n") {
            error = QStringLiteral("the moving picture did not show");
            return;
        }

        environment.insert(QStringLiteral("DISPLAY"), display + QStringLiteral(".1"));
        service.setProcessEnvironment(environment);
        service.setStandardErrorFile(dir.filePath(QStringLiteral("service.log")));
        service.start(QStringLiteral(KAVEX_SERVICE_BINARY),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state-dir"),
                       dir.path(), QStringLiteral("--mirror"), source, QStringLiteral("--tv"),
                       QStringLiteral("screen"), QStringLiteral("--verbose")});
        if (!waitForLine(service, line) || !line.startsWith("kavex2-service listening")) {
            error = QStringLiteral("the service did not start");
            return;
        }

        floor.setStandardOutputFile(QProcess::nullDevice());
        floor.setStandardErrorFile(QProcess::nullDevice());
        floor.start(
            QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("ximagesrc"),
             QStringLiteral("display-name=") + source, QStringLiteral("use-damage=true"),
             QStringLiteral("show-pointer=false"), QStringLiteral("!"),
             QStringLiteral("video/x-raw,framerate=30/1"), QStringLiteral("!"),
             QStringLiteral("videoconvert"), QStringLiteral("!"), QStringLiteral("fakesink")});
        if (!floor.waitForStarted(boundMs)) {
            error = QStringLiteral("gst-launch-1.0 did not start");
            return;
        }
        // Both reach their steady pace before anything is measured.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    ~Setup() {
        for (QProcess* process : {&floor, &service, &pattern, &xvfb}) {
            process->terminate();
            if (!process->waitForFinished(boundMs)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // The capture-to-paint medians the service reported since the last call; their median.
    double latestLatency() {
        QFile log(dir.filePath(QStringLiteral("service.log")));
        if (!log.open(QIODevice::ReadOnly) || !log.seek(logRead)) {
            return -1;
        }
        const QByteArray text = log.readAll();
        logRead += text.size();
        std::vector<double> values;
        for (const QByteArray& line : text.split('\n')) {
            const int at = line.indexOf("p50 ");
            if (at >= 0) {
                values.push_back(line.mid(at + 4).split(' ').first().toDouble());
            }
        }
        if (values.empty()) {
            return -1;
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
};

Setup& setup() {
    static std::unique_ptr<Setup> instance = std::make_unique<Setup>();
    return *instance;
}

// One window of a second: the process's CPU in cores over it.
void measure(benchmark::State& state, QProcess& process, bool latency) {
    Setup& bench = setup();
    if (!bench.error.isEmpty()) {
        state.SkipWithError(qPrintable(bench.error));
        return;
    }
    double cores = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double before = cpuSeconds(process.processId());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double after = cpuSeconds(process.processId());
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        if (before < 0 || after < 0) {
            state.SkipWithError("the process ended");
            return;
        }
        cores = (after - before) / wall.count();
        state.SetIterationTime(wall.count());
    }
    state.counters["cpu_cores"] = cores;
    if (latency) {
        state.counters["p50_ms"] = bench.latestLatency();
    }
}

void BM_Mirror_Service(benchmark::State& state) {
    measure(state, setup().service, true);
}

void BM_Mirror_GstLaunchFloor(benchmark::State& state) {
    measure(state, setup().floor, false);
}

}  // namespace

BENCHMARK(BM_Mirror_Service)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mirror_GstLaunchFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
