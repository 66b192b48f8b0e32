// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The service's mirror at 1920 x 1080 and 30 frames a second: its CPU (its capture process's
// included), and the time from capture to paint, against bare GStreamer pipelines capturing the
// same kind of screen at the same rate in the same run, one of them scaling as the service does.
// All run side by side, each capturing a 1920 x 1080 Xvfb screen of its own that shows a picture
// changing at every frame; the service's TV window fills a second screen of its Xvfb.
//
// The same under Wayland: the service mirrors a 1920 x 1080 PipeWire stream, shared through the
// tests' stand-in portal, against a bare pipewiresrc pipeline reading the same node.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/PortalDesktop.h"

namespace {

using kavex2::test::PortalDesktop;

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

// The default portrait frame, the whole 320 x 480 device area, fitted to the TV's 1080 lines.
constexpr int frameWidth = 720;
constexpr int frameHeight = 1080;

void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        process.waitForFinished();
    }
}

// A service that mirrors with --verbose, and the capture-to-paint medians it reports.
struct Mirroring {
    QProcess service;
    QTemporaryDir dir;
    qint64 logRead = 0;

    bool start(const QProcessEnvironment& environment, const QStringList& arguments) {
        service.setProcessEnvironment(environment);
        service.setStandardErrorFile(dir.filePath(QStringLiteral("service.log")));
        service.start(QStringLiteral(KAVEX_SERVICE_BINARY),
                      QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                  QStringLiteral("--state-dir"), dir.path(), QStringLiteral("--tv"),
                                  QStringLiteral("screen"), QStringLiteral("--verbose")} +
                          arguments);
        QByteArray line;
        return waitForLine(service, line) && line.startsWith("kavex2-service listening");
    }

    // The capture-to-paint medians and the frames a second the service reported since the last
    // call: the median of each; -1 when it reported none.
    struct Report {
        double p50 = -1;
        double frames = -1;
    };
    Report latest() {
        QFile log(dir.filePath(QStringLiteral("service.log")));
        if (!log.open(QIODevice::ReadOnly) || !log.seek(logRead)) {
            return {};
        }
        const QByteArray text = log.readAll();
        logRead += text.size();
        std::vector<double> p50s;
        std::vector<double> frames;
        for (const QByteArray& line : text.split('\n')) {
            const int at = line.indexOf("p50 ");
            const int mirror = line.indexOf("mirror: ");
            const int seconds = line.indexOf(" frames in ");
            if (at >= 0 && mirror >= 0 && seconds > mirror) {
                p50s.push_back(line.mid(at + 4).split(' ').first().toDouble());
                frames.push_back(line.mid(mirror + 8, seconds - mirror - 8).toDouble() /
                                 line.mid(seconds + 11).split(' ').first().toDouble());
            }
        }
        const auto median = [](std::vector<double>& values) {
            std::sort(values.begin(), values.end());
            return values.empty() ? -1.0 : values[values.size() / 2];
        };
        return {median(p50s), median(frames)};
    }

    // True once the service has painted frames for a second.
    bool painting() {
        QDeadlineTimer deadline(boundMs);
        while (!deadline.hasExpired()) {
            if (latest().p50 >= 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
};

QStringList words(const char* text) {
    return QString::fromLatin1(text).split(u' ');
}

// Xvfb's arguments for a server of its own: it picks a free display number, or with
// KAVEX_BENCH_DISPLAY set takes the next one after it, so that a shared machine keeps it to a
// range.
QStringList xvfbArguments(const QStringList& screens) {
    static int next = qEnvironmentVariableIntValue("KAVEX_BENCH_DISPLAY") + 1;
    QStringList arguments = words("-displayfd 1 -nolisten tcp") + screens;
    if (qEnvironmentVariableIsSet("KAVEX_BENCH_DISPLAY")) {
        arguments.prepend(u':' + QString::number(next++));
    }
    return arguments;
}

// An Xvfb of its own whose screen 0 shows a picture that changes at every frame: an X server
// answers its clients one at a time, so each capture has one, and none waits on another's.
struct MovingScreen {
    QProcess xvfb;
    QProcess pattern;
    QString source;

    // screens: "-screen N WxHxD" for each; screen 0 shows the picture. Empty when it runs.
    QString start(const QStringList& screens) {
        xvfb.start(QStringLiteral("Xvfb"), xvfbArguments(screens));
        QByteArray line;
        if (!waitForLine(xvfb, line)) {
            return QStringLiteral("Xvfb did not start");
        }
        display = u':' + QString::fromLatin1(line.trimmed());
        source = display + QStringLiteral(".0");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), source);
        pattern.setProcessEnvironment(environment);
        pattern.start(QStringLiteral(KAVEX_MIRROR_PATTERN_BINARY), {QStringLiteral("animate")});
        if (!waitForLine(pattern, line) || line != "shown\n") {
            return QStringLiteral("the moving picture did not show");
        }
        return {};
    }
    ~MovingScreen() {
        end(pattern);
        end(xvfb);
    }

    QString display;
};

// A bare pipeline capturing its own moving screen: gst-launch-1.0 ximagesrc, as the service
// captures, then the rest.
QString startFloor(QProcess& floor, MovingScreen& screen, const QStringList& rest) {
    if (QString error = screen.start(words("-screen 0 1920x1080x24")); !error.isEmpty()) {
        return error;
    }
    floor.setStandardOutputFile(QProcess::nullDevice());
    floor.setStandardErrorFile(QProcess::nullDevice());
    floor.start(QStringLiteral("gst-launch-1.0"),
                QStringList{QStringLiteral("-q"), QStringLiteral("ximagesrc"),
                            QStringLiteral("display-name=") + screen.source} +
                    words("use-damage=true show-pointer=false ! video/x-raw,framerate=30/1 ! "
                          "videoconvert !") +
                    rest);
    return floor.waitForStarted(boundMs) ? QString()
                                         : QStringLiteral("gst-launch-1.0 did not start");
}

struct Setup {
    MovingScreen screen;
    Mirroring mirror;
    MovingScreen floorScreen;
    QProcess floor;
    MovingScreen scaledFloorScreen;
    QProcess scaledFloor;
    QString error;

    Setup() {
        error = screen.start(words("-screen 0 1920x1080x24 -screen 1 1920x1080x24"));
        if (!error.isEmpty()) {
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), screen.display + QStringLiteral(".1"));
        if (!mirror.start(environment, {QStringLiteral("--mirror"), screen.source})) {
            error = QStringLiteral("the service did not start");
            return;
        }
        error = startFloor(floor, floorScreen, words("fakesink"));
        if (!error.isEmpty()) {
            return;
        }
        // The same, scaled as the service scales for its window.
        error = startFloor(
            scaledFloor, scaledFloorScreen,
            QStringList{
                QStringLiteral("videoscale"), QStringLiteral("!"),
                QStringLiteral("video/x-raw,width=%1,height=%2").arg(frameWidth).arg(frameHeight),
                QStringLiteral("!"), QStringLiteral("fakesink")});
        if (!error.isEmpty()) {
            return;
        }
        // All reach their steady pace before anything is measured.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    ~Setup() {
        for (QProcess* process : {&scaledFloor, &floor, &mirror.service}) {
            end(*process);
        }
    }
};

// Made by the first benchmark that needs them, ended before the application.
std::unique_ptr<Setup> xSetup;
std::unique_ptr<struct PortalSetup> waylandSetup;

Setup& setup() {
    if (!xSetup) {
        xSetup = std::make_unique<Setup>();
    }
    return *xSetup;
}

// The PipeWire node of the desktop's shared screen, from PipeWire's own account; 0 when none.
quint32 screenNode(const QProcessEnvironment& environment) {
    QProcess dump;
    dump.setProcessEnvironment(environment);
    dump.start(QStringLiteral("pw-dump"), {});
    if (!dump.waitForFinished(boundMs)) {
        dump.kill();
        dump.waitForFinished();
        return 0;
    }
    for (const QJsonValue& entry : QJsonDocument::fromJson(dump.readAllStandardOutput()).array()) {
        const QJsonObject properties =
            entry[QStringLiteral("info")][QStringLiteral("props")].toObject();
        if (entry[QStringLiteral("type")].toString().endsWith(QLatin1String(":Node")) &&
            properties[QStringLiteral("media.class")] == QStringLiteral("Video/Source")) {
            return static_cast<quint32>(entry[QStringLiteral("id")].toInt());
        }
    }
    return 0;
}

// A Wayland desktop's 1920 x 1080 screen, changing at every frame, shared through the stand-in
// portal on a real PipeWire; the service mirrors it onto a full-screen window of an Xvfb.
struct PortalSetup {
    PortalDesktop desktop{
        QStringLiteral("videotestsrc is-live=true pattern=ball ! "
                       "video/x-raw,format=BGRx,width=1920,height=1080,framerate=30/1")};
    QProcess xvfb;
    Mirroring mirror;
    QProcess floor;
    QProcess scaledFloor;
    QProcess shownFloorScreen;
    QProcess shownFloor;
    QString error;

    PortalSetup() {
        if (!desktop.unavailable().isEmpty()) {
            error = desktop.unavailable();
            return;
        }
        xvfb.start(QStringLiteral("Xvfb"), xvfbArguments(words("-screen 0 1920x1080x24")));
        QByteArray line;
        if (!waitForLine(xvfb, line)) {
            error = QStringLiteral("Xvfb did not start");
            return;
        }
        if (!desktop.startPortal()) {
            error = QStringLiteral("the stand-in portal did not start");
            return;
        }
        QProcessEnvironment environment = desktop.environment();
        environment.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(line.trimmed()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!mirror.start(environment, {QStringLiteral("--mirror"), QStringLiteral("portal")})) {
            error = QStringLiteral("the service did not start");
            return;
        }
        // The screen's node is there once the portal has started the service's stream.
        if (!mirror.painting()) {
            error = QStringLiteral("the service painted no frame from the portal");
            return;
        }
        const quint32 node = screenNode(desktop.environment());
        if (node == 0) {
            error = QStringLiteral("no screen node on PipeWire");
            return;
        }
        // The same node, read on the desktop's PipeWire as any client of it reads it.
        floor.setProcessEnvironment(desktop.environment());
        floor.setStandardOutputFile(QProcess::nullDevice());
        floor.setStandardErrorFile(QProcess::nullDevice());
        floor.start(QStringLiteral("gst-launch-1.0"),
                    QStringList{QStringLiteral("-q"), QStringLiteral("pipewiresrc"),
                                QStringLiteral("path=%1").arg(node)} +
                        words("! videoconvert ! fakesink"));
        // pipewiresrc hands on PipeWire's shared buffers, so the above never reads a pixel; this
        // one reads them as the service's scaling does.
        scaledFloor.setProcessEnvironment(desktop.environment());
        scaledFloor.setStandardOutputFile(QProcess::nullDevice());
        scaledFloor.setStandardErrorFile(QProcess::nullDevice());
        scaledFloor.start(QStringLiteral("gst-launch-1.0"),
                          QStringList{QStringLiteral("-q"), QStringLiteral("pipewiresrc"),
                                      QStringLiteral("path=%1").arg(node)} +
                              words("! videoconvert ! videoscale !") +
                              QStringList{QStringLiteral("video/x-raw,width=%1,height=%2")
                                              .arg(frameWidth)
                                              .arg(frameHeight),
                                          QStringLiteral("!"), QStringLiteral("fakesink")});
        // And one that also shows the frames, in an X window of a screen of its own, as the
        // service does: ximagesink lets videoscale write into its shared memory.
        shownFloorScreen.start(QStringLiteral("Xvfb"),
                               xvfbArguments(words("-screen 0 1920x1080x24")));
        if (!waitForLine(shownFloorScreen, line)) {
            error = QStringLiteral("Xvfb did not start");
            return;
        }
        shownFloor.setProcessEnvironment(desktop.environment());
        shownFloor.setStandardOutputFile(QProcess::nullDevice());
        shownFloor.setStandardErrorFile(QProcess::nullDevice());
        shownFloor.start(
            QStringLiteral("gst-launch-1.0"),
            QStringList{QStringLiteral("-q"), QStringLiteral("pipewiresrc"),
                        QStringLiteral("path=%1").arg(node)} +
                words("! videoconvert ! videoscale !") +
                QStringList{QStringLiteral("video/x-raw,width=%1,height=%2")
                                .arg(frameWidth)
                                .arg(frameHeight),
                            QStringLiteral("!"), QStringLiteral("ximagesink"),
                            QStringLiteral("display=:") + QString::fromLatin1(line.trimmed()),
                            QStringLiteral("sync=false")});
        if (!floor.waitForStarted(boundMs) || !scaledFloor.waitForStarted(boundMs) ||
            !shownFloor.waitForStarted(boundMs)) {
            error = QStringLiteral("gst-launch-1.0 did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    ~PortalSetup() {
        for (QProcess* process :
             {&shownFloor, &shownFloorScreen, &scaledFloor, &floor, &mirror.service, &xvfb}) {
            end(*process);
        }
    }
};

PortalSetup& portalSetup() {
    if (!waylandSetup) {
        waylandSetup = std::make_unique<PortalSetup>();
    }
    return *waylandSetup;
}

// One window of a second: the process's CPU in cores over it, and the service's latest
// capture-to-paint median and frame rate when one is given.
void measure(benchmark::State& state, const QString& error, QProcess& process,
             Mirroring* mirror = nullptr) {
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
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
    if (mirror) {
        const Mirroring::Report report = mirror->latest();
        state.counters["p50_ms"] = report.p50;
        state.counters["fps"] = report.frames;
    }
}

void BM_Mirror_Service(benchmark::State& state) {
    Setup& bench = setup();
    measure(state, bench.error, bench.mirror.service, &bench.mirror);
}

void BM_Mirror_GstLaunchFloor(benchmark::State& state) {
    measure(state, setup().error, setup().floor);
}

void BM_Mirror_GstLaunchScaleFloor(benchmark::State& state) {
    measure(state, setup().error, setup().scaledFloor);
}

void BM_Mirror_Portal(benchmark::State& state) {
    PortalSetup& bench = portalSetup();
    measure(state, bench.error, bench.mirror.service, &bench.mirror);
}

void BM_Mirror_PipewireFloor(benchmark::State& state) {
    measure(state, portalSetup().error, portalSetup().floor);
}

void BM_Mirror_PipewireScaleFloor(benchmark::State& state) {
    measure(state, portalSetup().error, portalSetup().scaledFloor);
}

void BM_Mirror_PipewireShowFloor(benchmark::State& state) {
    measure(state, portalSetup().error, portalSetup().shownFloor);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // One window of a second each, timed by hand.
    const struct {
        const char* name;
        void (*run)(benchmark::State&);
    } benchmarks[] = {
        {"BM_Mirror_Service", BM_Mirror_Service},
        {"BM_Mirror_GstLaunchFloor", BM_Mirror_GstLaunchFloor},
        {"BM_Mirror_GstLaunchScaleFloor", BM_Mirror_GstLaunchScaleFloor},
        {"BM_Mirror_Portal", BM_Mirror_Portal},
        {"BM_Mirror_PipewireFloor", BM_Mirror_PipewireFloor},
        {"BM_Mirror_PipewireScaleFloor", BM_Mirror_PipewireScaleFloor},
        {"BM_Mirror_PipewireShowFloor", BM_Mirror_PipewireShowFloor},
    };
    for (const auto& [name, run] : benchmarks) {
        benchmark::RegisterBenchmark(name, run)->Iterations(1)->UseManualTime()->Unit(
            benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    waylandSetup.reset();
    xSetup.reset();
    return 0;
}
