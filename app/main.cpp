// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QApplication>
#include <QCommandLineParser>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "qt/GlDriverChoice.h"
#include "qt/LogCategories.h"
#include "qt/QtPanel.h"
#include "qt/QuitWhenShown.h"
#include "qt/Translations.h"
#include "qt/WebViewPlugin.h"
#include "qtcommon/QuitOnSignal.h"
#include "qtcommon/SessionBus.h"

namespace {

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
    return {help, version, checkPlugin};
}

void printEpilogue() {
    std::fputs(HelpEpilogue, stdout);
}

// A copy of the command line, which an application may take Qt's options out of; the panel's own
// application gets them all.
struct ArgumentCopy {
    ArgumentCopy(int argc, char** argv) : count(argc), texts(argv, argv + argc) {
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
    }
    int count;
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

QtMessageHandler shownMessages = nullptr;

void dropAllButErrors(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        shownMessages(type, context, message);
    }
}

// Restores an environment variable as it was, set or not.
class SavedVariable {
public:
    explicit SavedVariable(const char* name)
        : name_(name), set_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    ~SavedVariable() {
        if (set_) {
            qputenv(name_, value_);
        } else {
            qunsetenv(name_);
        }
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* name_;
    bool set_;
    QByteArray value_;
};

// Qt knows its own options: an application made on the arguments takes them out. Those of X are
// taken by the X platform alone, which is tried first, without a display unless -display names
// one; the offscreen platform then starts, which needs none. What Qt says of the platforms it
// tried is beside the point here.
void takeQtOptions(ArgumentCopy& arguments) {
    const SavedVariable platform("QT_QPA_PLATFORM");
    const SavedVariable display("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    qunsetenv("DISPLAY");
    shownMessages = qInstallMessageHandler(dropAllButErrors);
    { const QApplication application(arguments.count, arguments.pointers.data()); }
    qInstallMessageHandler(shownMessages);
}

// Reads the arguments; a mistake is told only when final, else it gives no start.
std::optional<Start> readArguments(ArgumentCopy& arguments, bool final, int& exitCode) {
    QCoreApplication core(arguments.count, arguments.pointers.data());
    QCoreApplication::setApplicationName(QStringLiteral("kavex-tuner"));
    QCommandLineParser parser;
    const Options options = addOptions(parser);

    QString error;
    if (!parser.parse(QCoreApplication::arguments())) {
        error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]);
    }
    if (!error.isEmpty() && !final) {
        return std::nullopt;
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

// Reads the command line without a display, so that --help, --version and a mistake answer fast
// on any machine.
Start parseCommandLine(int argc, char** argv, int& exitCode) {
    exitCode = 0;
    // The usual launch has nothing to parse and skips the application parsing would need.
    if (argc <= 1) {
        return Start::Run;
    }
    ArgumentCopy arguments(argc, argv);
    if (const std::optional<Start> start = readArguments(arguments, false, exitCode)) {
        return *start;
    }
    // What the panel does not know may be Qt's own.
    takeQtOptions(arguments);
    return *readArguments(arguments, true, exitCode);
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
    const kavex::qtcommon::QuitOnSignal quitOnSignal({SIGTERM, SIGINT, SIGHUP});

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
    // Everything of the panel is saved and gone by now.
    return kavex::qtcommon::SessionBus::exitStatus(status);
}
