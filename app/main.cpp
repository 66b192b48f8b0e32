// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BuildSettings.h"
#include "qt/LogCategories.h"
#include "qt/QtPanel.h"
#include "qt/QtWebView.h"
#include "qt/QuitWhenShown.h"
#include "qt/SessionBus.h"
#include "qt/Translations.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// What --help adds below the options.
constexpr const char* HelpEpilogue =
    "\nKeyboard shortcuts:\n"
    "  Tab, Shift+Tab      Move the focus from control to control.\n"
    "  Space, Enter        Press the focused button; Space held holds it.\n"
    "  Arrow keys          Move the TV picture, as Left, Right, Up and Down; held, they repeat.\n"
    "  Ctrl+arrow keys     Resize it, as Narrower, Wider, Taller and Shorter.\n"
    "  Ctrl+R              Turn the window between portrait and landscape.\n"
    "  Ctrl+Q              Quit.\n"
    "  On the calibration view:\n"
    "  Arrow keys          Move the picture by 1 point, with Shift by 10.\n"
    "  Ctrl+wheel          Stretch its width; Shift+wheel its height. A touchpad pinch\n"
    "                      stretches too.\n"
    "  Escape              Done. On the information page: back to the panel.\n"
    "\nEnvironment:\n"
    "  KAVEX_INFO_SITE_BASE, KAVEX_PAYMENT_PAGE_BASE, KAVEX_DONATION_ACCOUNT,\n"
    "  KAVEX_BANNED_DEVICE_IDENTIFIER\n"
    "                      Override the build settings of the same name.\n"
    "  KAVEX_SERVICE_PORT  Talk to a service on another loopback port (for tests).\n"
    "  KAVEX_PLUGIN_DIR    The folder of the information page's web view plugin.\n"
    "  KAVEX_TRACE=1       Write every title colour and label text to standard error.\n"
    "  XDG_CONFIG_HOME     Holds the settings file, Kavex/KavexTuner.conf.\n";

// Qt's own options, which QApplication takes out of the arguments; known here so that they pass
// the check that runs before there is an application. Those that take a value come first.
constexpr const char* QtValueOptions[] = {"platform",        "platformpluginpath",
                                          "platformtheme",   "plugin",
                                          "qwindowgeometry", "geometry",
                                          "qwindowtitle",    "title",
                                          "qwindowicon",     "icon",
                                          "display",         "name",
                                          "session",         "style",
                                          "stylesheet",      "qmljsdebugger",
                                          "visual"};
constexpr const char* QtFlagOptions[] = {"reverse", "widgetcount", "nograb",
                                         "dograb",  "sync",        "testability"};

enum class Start { Run, CheckPlugin, HelpAll, Exit };

struct Options {
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption checkPlugin;
};

Options addOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Touch control panel for the Kavex2 TV mirroring service."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption checkPlugin(
        QStringLiteral("check-plugin"),
        QStringLiteral("Load the information page's web view plugin, say where it was found, "
                       "and exit."));
    parser.addOption(checkPlugin);
    for (const char* name : QtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : QtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    return {help, version, checkPlugin};
}

void printEpilogue() {
    std::fputs(HelpEpilogue, stdout);
}

// Reads the command line without a display, so that --help, --version and a mistake answer fast
// on any machine.
Start parseCommandLine(int argc, char** argv, int& exitCode) {
    exitCode = 0;
    // The usual launch has nothing to parse and skips the application parsing would need.
    if (argc <= 1) {
        return Start::Run;
    }
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavex-tuner"));
    QCommandLineParser parser;
    const Options options = addOptions(parser);

    exitCode = 0;
    QString error;
    if (!parser.parse(QCoreApplication::arguments())) {
        error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "kavex-tuner: %s\nTry 'kavex-tuner --help' for more information.\n",
                     qUtf8Printable(error));
        exitCode = 2;
        return Start::Exit;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        return Start::HelpAll;
    }
    if (parser.isSet(options.help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        printEpilogue();
        return Start::Exit;
    }
    if (parser.isSet(options.version)) {
        std::printf("kavex-tuner %s\n", kavex::build::Version);
        return Start::Exit;
    }
    return parser.isSet(options.checkPlugin) ? Start::CheckPlugin : Start::Run;
}

// Qt's own options are known to the GUI application only, which needs no display offscreen.
// Qt's help ends the process; the shortcuts and environment follow it.
[[noreturn]] void showHelpAll() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int count = 2;
    char program[] = "kavex-tuner";
    char option[] = "--help-all";
    char* arguments[] = {program, option, nullptr};
    QApplication application(count, arguments);
    QCommandLineParser parser;
    addOptions(parser);
    std::atexit(printEpilogue);
    parser.process(application);
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    const Start start = parseCommandLine(argc, argv, exitCode);
    if (start == Start::Exit) {
        return exitCode;
    }
    if (start == Start::HelpAll) {
        showHelpAll();
    }
    kavex::qt::forgoGlDriver();
    QApplication application(argc, argv);
    kavex::qt::setUpLogging();
    kavex::qt::settleGlDriverChoice();
    QApplication::setOrganizationName(QStringLiteral("Kavex"));
    QApplication::setApplicationName(QStringLiteral("KavexTuner"));
    QApplication::setApplicationVersion(QString::fromLatin1(kavex::build::Version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kavex::build::ApplicationId));

    if (start == Start::CheckPlugin) {
        QString file;
        if (kavex::qt::loadWebViewPlugin(&file) == nullptr) {
            return 1;
        }
        std::printf("kavex-tuner: web view plugin %s\n", qUtf8Printable(file));
        return 0;
    }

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

    // Before the panel is built: the layout's titles are translated as it is set up.
    const kavex::qt::Translations translations(kavex::qt::messagesLocale());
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
