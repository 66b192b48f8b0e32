// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// kavex2-service: the reference Kavex2 service for the panel and its tests.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kavex2/CaptureProcess.h"
#include "kavex2/CoalescedStore.h"
#include "kavex2/LogCategories.h"
#include "kavex2/MirrorSetup.h"
#include "kavex2/MirrorWindow.h"
#include "kavex2/NotifyObserver.h"
#include "kavex2/PreviewWindow.h"
#include "kavex2/ScreenCapture.h"
#include "kavex2/ServiceState.h"
#include "kavex2/StateFile.h"
#include "kavex2/StatusServer.h"
#include "qtcommon/QuitOnSignal.h"
#include "qtcommon/SessionBus.h"
#include "service/Notifications.h"

using namespace kavex2;

namespace {

bool wantsPreview(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // The parser needs an application object, whose kind depends on this answer, so argv is
        // read by hand. Comparing prefixes catches both "--tv HDMI-1" and "--tv=HDMI-1".
        if (std::strcmp(argv[i], "--preview") == 0 || std::strncmp(argv[i], "--mirror", 8) == 0 ||
            std::strncmp(argv[i], "--tv", 4) == 0) {
            return true;
        }
    }
    return false;
}

// A window needs an X or Wayland display, or a platform plugin that draws without one.
bool haveDisplay() {
    if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        return true;
    }
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // A platform such as offscreen passes; xcb and wayland, also with a suffix, need one of the
    // displays just found unset.
    return !platform.isEmpty() && !platform.startsWith(QStringLiteral("xcb")) &&
           !platform.startsWith(QStringLiteral("wayland"));
}

// Linux hands out local ports from this range for outgoing connections.
bool inEphemeralRange(std::uint16_t port, QString& range) {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // simplified() turns tabs and the final newline into single spaces, so "32768\t60999\n" splits
    // into exactly two parts and is reported as 32768-60999.
    const QStringList bounds = QString::fromLatin1(file.readAll()).simplified().split(u' ');
    if (bounds.size() != 2) {
        return false;
    }
    // Filled in even when the port lies outside, so a caller should use it only after a true
    // result.
    range = bounds[0] + u'-' + bounds[1];
    return port >= bounds[0].toUInt() && port <= bounds[1].toUInt();
}

QString listenFailure(std::uint16_t port, const QString& reason) {
    QString message = QStringLiteral("cannot listen on 127.0.0.1:%1: %2.").arg(port).arg(reason);
    QString range;
    // Port 0 names no particular port that a connection could be holding.
    if (port != 0 && inEphemeralRange(port, range)) {
        message += QStringLiteral(
                       " Another service may be running; or, as port %1 lies inside Linux's "
                       "ephemeral port range (%2, /proc/sys/net/ipv4/ip_local_port_range), an "
                       "outgoing connection may be holding it. Try again once it has ended, or "
                       "choose another port with --port.")
                       .arg(port)
                       .arg(range);
    } else {
        message +=
            QStringLiteral(" Another service may be running; choose another port with --port.");
    }
    return message;
}

}  // namespace

int main(int argc, char** argv) {
    // Decided before an application object exists, so the capture process gets by without option
    // parsing; the option counts only as the first of exactly three arguments.
    if (argc == 4 && std::strcmp(argv[1], captureProcessOption) == 0) {
        runCaptureProcess(std::atoi(argv[2]), argv[3]);
    }
    const bool preview = wantsPreview(argc, argv);
    // Kept apart from preview so that a window asked for without a display is reported below while
    // the service goes on.
    const bool window = preview && haveDisplay();
    // A server has no display: without a window, no GUI is loaded at all.
    std::unique_ptr<QCoreApplication> app = window ? std::make_unique<QApplication>(argc, argv)
                                                   : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavex2-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVEX2_VERSION));

    QCommandLineParser parser;
    const QString description = QStringLiteral(
        "Reference Kavex2 service: answers status and frame exchanges on 127.0.0.1, carries out\n"
        "the %1N notifications of the session bus, and saves layouts.");
    parser.setApplicationDescription(description.arg(QLatin1String(kavex::NotificationPrefix)));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Listen on this port (default %1; 0 picks a free one).")
            .arg(kavex::ServicePort),
        QStringLiteral("N"), QString::number(kavex::ServicePort));
    const QCommandLineOption stateOption(QStringLiteral("state-dir"),
                                         QStringLiteral("Keep saved layouts in DIR (default %1).")
                                             .arg(StateFile::defaultDirectory()),
                                         QStringLiteral("DIR"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Print every exchange and command to stderr (also KAVEX2_VERBOSE=1)."));
    const QCommandLineOption previewOption(
        QStringLiteral("preview"),
        QStringLiteral("Show the TV picture in a window; closing it ends the service."));
    const QCommandLineOption mirrorOption(QStringLiteral("mirror"), mirrorHelp(),
                                          QStringLiteral("SOURCE"));
    const QCommandLineOption tvOption(
        QStringLiteral("tv"),
        QStringLiteral("Show the window full screen, without decorations, on the screen of this "
                       "name (for example HDMI-1)."),
        QStringLiteral("SCREEN"));
    parser.addOptions(
        {portOption, stateOption, verboseOption, previewOption, mirrorOption, tvOption});
    // Exits by itself on --help, --version and unknown options, before the port is opened.
    parser.process(*app);
    setUpLogging(parser.isSet(verboseOption) || qEnvironmentVariable("KAVEX2_VERBOSE") == u'1');

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // toUInt() already fails on negative numbers and on text. The upper limit keeps the cast to 16
    // bits from wrapping: 65536 would turn into 0 and pick a free port.
    if (!portOk || port > 65535) {
        qCWarning(serverLog, "kavex2-service: --port takes a number from 0 to 65535, not '%s'",
                  qUtf8Printable(parser.value(portOption)));
        return 2;
    }

    const QString stateDirectory =
        parser.isSet(stateOption) ? parser.value(stateOption) : StateFile::defaultDirectory();
    // The store, the state and the server are each built from the object before. Locals are
    // destroyed in reverse order, so keep this sequence.
    StateFile stateFile(stateDirectory);
    // A flood of saves must not hold the event loop on the disk; written at the latest on return.
    CoalescedStore saves(stateFile);
    ServiceState state(&saves);

    StatusServer server(state);
    if (!server.listen(static_cast<std::uint16_t>(port))) {
        qCWarning(
            serverLog, "kavex2-service: %s",
            qUtf8Printable(listenFailure(static_cast<std::uint16_t>(port), server.errorString())));
        return 1;
    }

    NotifyObserver observer;
    // Serving starts at once; the listening line waits for the bus, within its bound, so that a
    // post sent after it arrives.
    QObject::connect(&observer, &NotifyObserver::ready, &observer, [&] {
        if (!observer.subscribed()) {
            qCWarning(busLog,
                      "kavex2-service: no session bus (%s): running without commands by "
                      "notification",
                      qUtf8Printable(observer.errorString()));
        }
        // Printed with or without a bus. server.port() gives the real number when --port was 0,
        // and the flush gets the line to a reader on a pipe at once.
        std::printf("kavex2-service listening on 127.0.0.1:%u\n", server.port());
        std::fflush(stdout);
    });
    // The handlers for connectReturned and command are connected further down, so they catch only
    // signals emitted after this call returns.
    observer.subscribe();

    // Declared before the window, so the window is destroyed first.
    std::unique_ptr<ScreenCapture> capture;
    std::unique_ptr<QWidget> previewWindow;
    if (window) {
        // Either --mirror or --tv selects the mirror window, even next to --preview; the plain
        // preview leaves capture null.
        if (!parser.isSet(mirrorOption) && !parser.isSet(tvOption)) {
            previewWindow = std::make_unique<PreviewWindow>(state);
        } else if (!openMirror(parser.value(mirrorOption), parser.value(tvOption), state, capture,
                               previewWindow)) {
            return 2;
        }
        // Showing starts Qt's accessibility bridge, which waits for the session bus on this
        // thread: a bus that never answers would stop serving here.
        QObject::connect(&observer, &NotifyObserver::connectReturned, previewWindow.get(),
                         &QWidget::show);
        // The portal is asked on the session bus, which must not hold this thread either.
        if (capture && capture->isPortal()) {
            // Connected after show(), so the window is shown first. The cast holds because capture
            // is filled only by openMirror(), never next to a PreviewWindow.
            QObject::connect(&observer, &NotifyObserver::connectReturned, capture.get(), [&] {
                startPortal(stateDirectory, *capture, static_cast<MirrorWindow&>(*previewWindow));
            });
        }
        // update() only schedules a repaint, so a burst of frames does not paint once for each.
        QObject::connect(&server, &StatusServer::frameChanged, previewWindow.get(),
                         qOverload<>(&QWidget::update));
    } else if (preview) {
        qCWarning(mirrorLog,
                  "kavex2-service: no display (DISPLAY and WAYLAND_DISPLAY are unset): running "
                  "without the preview window");
    }

    QObject::connect(&observer, &NotifyObserver::command, &observer, [&](int tag) {
        state.apply(tag);
        qCDebug(busLog, "kavex2-service: command %d (%s)", tag,
                ServiceState::commandName(tag).c_str());
        if (previewWindow) {
            previewWindow->update();
        }
    });

    const kavex::qtcommon::QuitOnSignal quitOnSignal({SIGTERM, SIGINT});

    const int status = app->exec();
    // The event loop has ended, so saves still held back have to be written here.
    saves.flush();
    return kavex::qtcommon::SessionBus::exitStatus(status);
}
