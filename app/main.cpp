#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BuildSettings.h"
#include "platform/qt/QtPanel.h"
#include "platform/qt/QuitWhenShown.h"
#include "platform/qt/SessionBus.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void printHelp() {
    std::printf(
        "Usage: kavex-tuner [options]\n"
        "Touch control panel for the Kavex2 TV mirroring service.\n\n"
        "  --help        show this help and exit\n"
        "  --version     show the version and exit\n\n"
        "Ctrl+R turns the window between portrait and landscape.\n"
        "Environment: KAVEX_INFO_SITE_BASE, KAVEX_PAYMENT_PAGE_BASE, KAVEX_DONATION_ACCOUNT and\n"
        "KAVEX_BANNED_DEVICE_IDENTIFIER override the build settings of the same name;\n"
        "KAVEX_SERVICE_PORT talks to a service on another loopback port (for tests);\n"
        "KAVEX_PLUGIN_DIR names the folder of the information page's web view plugin;\n"
        "KAVEX_TRACE=1 writes every title colour and label text to standard error.\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kavex-tuner %s\n", kavex::build::Version);
            return 0;
        }
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavex"));
    QApplication::setApplicationName(QStringLiteral("KavexTuner"));
    QApplication::setApplicationVersion(QString::fromLatin1(kavex::build::Version));
    QGuiApplication::setDesktopFileName(QStringLiteral("kavex-tuner"));

    std::uint16_t port = kavex::ServicePort;
    if (const char* text = std::getenv("KAVEX_SERVICE_PORT")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0 && value < 65536) {
            port = static_cast<std::uint16_t>(value);
        }
    }

    // A terminating signal ends the event loop, so the termination handler still runs.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, &QApplication::quit);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        std::signal(SIGHUP, onSignal);
    }

    kavex::qt::QuitWhenShown quitWhenShown;
    quitWhenShown.installIfAsked();

    auto panel = std::make_unique<kavex::qt::QtPanel>(port);
    QObject::connect(&application, &QApplication::aboutToQuit, &application,
                     [&panel] { panel->controller().applicationWillTerminate(); });
    panel->launch();
    const int status = QApplication::exec();
    panel.reset();
    // A session bus that accepted and never answered still holds the connecting thread; the
    // bus's global objects would wait for it at the process's end. Everything of the panel is
    // saved and gone by now.
    if (!kavex::qt::SessionBus::settled()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
