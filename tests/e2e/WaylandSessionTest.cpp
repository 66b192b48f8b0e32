// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel in a Wayland session, on weston's headless backend: it draws, its page shows, and
// neither maps a GL driver.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/Loopback.h"
#include "tests/support/LoopbackSite.h"

namespace kavex::test {
namespace {

// What a GL driver brings into the process under Wayland.
const char* const DriverFiles[] = {"libEGL_mesa", "swrast_dri", "libLLVM", "libgbm",
                                   "libqt-plugin-wayland-egl"};

// The colour of the page the test serves, found on no control of the panel.
const QRgb PageColour = qRgb(0x20, 0xc0, 0x60);

// Returns the first reason found for the tests to be skipped, or an empty string when both
// programs and the Qt platform plugin are present. SetUp() turns a non-empty answer into a skip,
// so a machine without weston does not report a failure.
QString whyNoWayland() {
    for (const char* program : {"weston", "weston-screenshooter"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            return QStringLiteral("%1 is not installed (Debian's weston)").arg(program);
        }
    }
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("libqwayland*")}).isEmpty()) {
        return QStringLiteral("Qt's Wayland platform is not installed (Debian's qt6-wayland)");
    }
    return {};
}

// weston on its headless backend, drawing in memory, with its screenshot interface on.
class Weston {
public:
    // Starts the compositor in a private runtime directory and waits for its socket to appear
    // there. Dropping the two display variables keeps weston from being pointed at the desktop
    // session the tests may be run from. Pixman makes weston itself render in software, and an
    // idle time of 0 keeps the output from being blanked between screenshots.
    Weston() {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(runtime.filePath(QStringLiteral("weston.log")));
        process.setStandardErrorFile(runtime.filePath(QStringLiteral("weston.log")));
        process.start(QStringLiteral("weston"),
                      {QStringLiteral("--backend=headless-backend.so"),
                       QStringLiteral("--socket=") + Socket, QStringLiteral("--use-pixman"),
                       QStringLiteral("--width=800"), QStringLiteral("--height=600"),
                       QStringLiteral("--idle-time=0"), QStringLiteral("--debug")});
        // The wait also ends when weston exits, so a bad start fails quickly instead of using up
        // the 10 seconds. That is why the state is looked at once more afterwards: up needs a
        // process that is still running, not just an end to the wait.
        up = QTest::qWaitFor(
                 [this] {
                     return QFile::exists(runtime.filePath(Socket)) ||
                            process.state() == QProcess::NotRunning;
                 },
                 10000) &&
             process.state() == QProcess::Running;
    }
    ~Weston() {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Both the panel and weston-screenshooter run with this environment. It names the private
    // socket and forces Qt's Wayland platform, with no X display to turn to. The user's buffer
    // integration and logging settings are removed because either could change what the panel
    // loads or what it writes to standard error, which the tests examine.
    QProcessEnvironment clientEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), Socket);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        return env;
    }

    // The whole output, or a null image.
    QImage screenshot() {
        // The screenshooter picks its own file name and writes to its working directory, so a
        // fresh directory for each call means that a PNG found there belongs to this shot. The
        // image is loaded before the directory is deleted on return.
        QTemporaryDir shots;
        QProcess shooter;
        shooter.setProcessEnvironment(clientEnvironment());
        shooter.setWorkingDirectory(shots.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(10000)) {
            shooter.kill();
            shooter.waitForFinished(5000);
            return {};
        }
        const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")});
        return files.isEmpty() ? QImage() : QImage(shots.filePath(files.first()));
    }

    QString log() const {
        QFile file(runtime.filePath(QStringLiteral("weston.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool up = false;

private:
    static inline const QString Socket = QStringLiteral("wayland-kavex-test");
    // Declared before process and so destroyed after it: the socket and the log keep their
    // directory for as long as the process object exists.
    QTemporaryDir runtime;
    QProcess process;
};

// Counts exact matches of the colour, with no tolerance. Converting to RGB32 gives one QRgb per
// pixel whatever the PNG's format, and the mask drops the top byte, so 0xff20c060 and 0x0020c060
// count as equal. A null image has no rows and gives 0.
int pixelsOf(const QImage& image, QRgb colour) {
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            count += (line[x] & 0xffffff) == (colour & 0xffffff) ? 1 : 0;
        }
    }
    return count;
}

// Takes screenshots until one satisfies the condition, for a few seconds at most; the last one
// is kept beside the test's binary for a person to look at.
QImage waitForScreen(Weston& weston, const QString& name,
                     const std::function<bool(const QImage&)>& condition) {
    QImage shot;
    // The caller checks the last screenshot itself, with its own message.
    [[maybe_unused]] const bool seen = QTest::qWaitFor(
        [&] {
            shot = weston.screenshot();
            return !shot.isNull() && condition(shot);
        },
        15000);
    if (!shot.isNull()) {
        shot.save(QStringLiteral("wayland-%1.png").arg(name));
    }
    return shot;
}

// The panel's face, between and around its buttons, is a fifth of its 320 x 480 window at least.
bool panelShows(const QImage& shot) {
    // The threshold is 320 * 480 / 5 = 30720 pixels of exactly this colour.
    return pixelsOf(shot, qRgb(0x1e, 0x1f, 0x24)) > 320 * 480 / 5;
}

// Looks for each name as a substring of the process's memory map, so versioned library names match
// too. The process must still be running. If the map cannot be opened, the result is a placeholder
// entry rather than an empty list, so that a comparison with "nothing found" fails instead of
// passing unchecked.
std::vector<std::string> driverFilesMapped(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    std::vector<std::string> found;
    if (!maps.open(QIODevice::ReadOnly)) {
        return {"(no /proc/PID/maps)"};
    }
    const QByteArray text = maps.readAll();
    for (const char* file : DriverFiles) {
        if (text.contains(file)) {
            found.emplace_back(file);
        }
    }
    return found;
}

class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override {
        const QString why = whyNoWayland();
        if (!why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        // Created here rather than in the constructor so that a skipped test starts no compositor.
        // The pointer stays null in that case, and googletest does not run the test body after a
        // skip or a fatal failure in SetUp().
        weston = std::make_unique<Weston>();
        ASSERT_TRUE(weston->up) << weston->log().toStdString();
    }

    // Needs the weston that SetUp() made. On top of the client environment it gives the panel an
    // empty configuration directory, a service port with nobody listening and the test's own web
    // site, so the result does not depend on the user's settings or on a running service.
    QProcessEnvironment panelEnvironment() const {
        QProcessEnvironment env = weston->clientEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("KAVEX_SERVICE_PORT"), QString::number(noService.port()));
        env.insert(QStringLiteral("KAVEX_INFO_SITE_BASE"), QString::fromStdString(site.base()));
        if (!QStringLiteral(KAVEX_WEBVIEW_DIR).isEmpty()) {
            env.insert(QStringLiteral("KAVEX_PLUGIN_DIR"), QStringLiteral(KAVEX_WEBVIEW_DIR));
        }
        return env;
    }

    // Asks the process to end and kills it after 5 seconds. Once it has finished, its standard
    // error can be read in full.
    static void end(QProcess& panel) {
        panel.terminate();
        if (!panel.waitForFinished(5000)) {
            panel.kill();
            panel.waitForFinished(5000);
        }
    }

    std::unique_ptr<Weston> weston;
    QTemporaryDir config;
    ClosedPort noService;
    LoopbackSite site;
};

TEST_F(WaylandSession, ThePanelDrawsWithoutAGlDriverAndSaysNothingOfIt) {
    QProcess panel;
    panel.setProcessEnvironment(panelEnvironment());
    panel.start(QStringLiteral(KAVEX_TUNER_BINARY), {});
    ASSERT_TRUE(panel.waitForStarted(5000));
    const QImage shot = waitForScreen(*weston, QStringLiteral("panel"), panelShows);
    ASSERT_TRUE(panelShows(shot)) << "the panel's window never showed; weston said:\n"
                                  << weston->log().toStdString();
    // This has to come before end(), which takes the process and its memory map away.
    EXPECT_EQ(driverFilesMapped(panel.processId()), std::vector<std::string>{});
    end(panel);
    const QString err = QString::fromUtf8(panel.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("buffer integration"))) << err.toStdString();
    // A line the panel is expected to log shows that standard error really was captured; without
    // it, the absence checked above would prove nothing.
    EXPECT_TRUE(err.contains(QStringLiteral("applicationDidFinishLaunching"))) << err.toStdString();
}

TEST_F(WaylandSession, TheInformationPageShowsWithoutAGlDriver) {
    if (QStringLiteral(KAVEX_WEBVIEW_DIR).isEmpty()) {
        GTEST_SKIP() << "built without the web view plugin";
    }
    // Set before the panel starts, so the answer is ready whenever the page is asked for. The
    // background is PageColour written in HTML, and the zero margin lets it fill the view to its
    // edges.
    site.answer("/info13.html",
                {LoopbackSite::page("<html><body style='margin:0;background:#20c060'>"
                                    "<p>page</p></body></html>")});
    QProcess panel;
    panel.setProcessEnvironment(panelEnvironment());
    panel.start(QStringLiteral(KAVEX_WAYLAND_PANEL_BINARY), {});
    ASSERT_TRUE(panel.waitForStarted(5000));
    ASSERT_TRUE(panelShows(waitForScreen(*weston, QStringLiteral("before-info"), panelShows)))
        << weston->log().toStdString();
    panel.write("info\n");
    QByteArray out;
    // Output is gathered in out because each read drains the pipe and a line may arrive in pieces.
    // Waiting for either result lets a failed load, "page 0", end the wait early and be reported
    // by the check that follows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += panel.readAllStandardOutput();
            return out.contains("page ");
        },
        30000))
        << panel.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("page 1")) << out.toStdString();
    // Most of the page's own area, below the panel's Back control.
    const QImage shot = waitForScreen(*weston, QStringLiteral("info"), [](const QImage& image) {
        return pixelsOf(image, PageColour) > 320 * 400 / 2;
    });
    EXPECT_GT(pixelsOf(shot, PageColour), 320 * 400 / 2);
    EXPECT_EQ(driverFilesMapped(panel.processId()), std::vector<std::string>{});
    end(panel);
}

}  // namespace
}  // namespace kavex::test
