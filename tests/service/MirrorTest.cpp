// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "kavex2/MirrorWindow.h"
#include "kavex2/ScreenCapture.h"
#include "service/ServiceLink.h"
#include "tests/support/Loopback.h"
#include "tests/support/PortalDesktop.h"
#include "tests/support/PostCommand.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/VirtualDisplay.h"

namespace kavex2::test {
namespace {

using namespace kavex::test;

using kavex::CGRect;
using kavex::TunerStatus;

constexpr int boundMs = 8000;

// The test pattern, full screen on one display: red left half, blue right half, green band
// across the top quarter of the red; or with "lines", one-pixel lines, black and white in turn,
// across the left half and down the right half.
class Pattern {
public:
    explicit Pattern(const QString& display, const QString& mode = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(environment);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral(KAVEX2_MIRROR_PATTERN_PATH),
                       mode.isEmpty() ? QStringList() : QStringList{mode});
        QDeadlineTimer deadline(boundMs);
        while (!process_.canReadLine() && process_.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
        shown_ = process_.readLine() == "shown\n";
    }
    ~Pattern() {
        process_.kill();
        process_.waitForFinished(boundMs);
    }
    bool shown() const { return shown_; }

private:
    QProcess process_;
    bool shown_ = false;
};

QImage screenshot(const QString& screen) {
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-display"), screen, QStringLiteral("-window"),
                  QStringLiteral("root"), QStringLiteral("png:-")});
    if (!import.waitForFinished(boundMs)) {
        import.kill();
        import.waitForFinished();
        return {};
    }
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

const QRgb red = qRgb(255, 0, 0);
const QRgb blue = qRgb(0, 0, 255);
const QRgb green = qRgb(0, 255, 0);
const QRgb black = qRgb(0, 0, 0);

// A point of a screenshot and the colour it should have.
struct Probe {
    QPoint point;
    QRgb colour;
};

// The probes inside the shot whose colour is another; empty when none is.
QString probeMismatch(const QImage& shot, const std::vector<Probe>& probes) {
    QString mismatch;
    for (const Probe& probe : probes) {
        if (!shot.rect().contains(probe.point)) {
            continue;
        }
        const QRgb seen = shot.pixel(probe.point) & 0xffffff;
        if (seen != (probe.colour & 0xffffff)) {
            mismatch += QStringLiteral("(%1,%2) is %3, not %4; ")
                            .arg(probe.point.x())
                            .arg(probe.point.y())
                            .arg(seen, 6, 16, QChar(u'0'))
                            .arg(probe.colour & 0xffffff, 6, 16, QChar(u'0'));
        }
    }
    return mismatch;
}

// What the pattern looks like inside area, with a black border around it; empty when it does.
QString patternMismatch(const QImage& shot, const QRect& area, bool flip, bool dark) {
    if (shot.isNull()) {
        return QStringLiteral("no screenshot");
    }
    const auto at = [&](double fx, double fy) {
        return QPoint(area.left() + static_cast<int>(area.width() * fx),
                      area.top() + static_cast<int>(area.height() * fy));
    };
    const double left = flip ? 0.75 : 0.25;
    const double right = flip ? 0.25 : 0.75;
    return probeMismatch(shot, {
                                   {at(left, 0.6), dark ? black : red},
                                   {at(right, 0.6), dark ? black : blue},
                                   {at(left, 0.1), dark ? black : green},
                                   {at(right, 0.1), dark ? black : blue},
                                   {area.topLeft() - QPoint(6, 0), black},
                                   {area.bottomRight() + QPoint(6, 0), black},
                               });
}

// Takes screenshots until the pattern shows as asked, for a few seconds at most.
std::string waitForPattern(const QString& screen, const QRect& area, bool flip, bool dark = false) {
    QDeadlineTimer deadline(boundMs);
    QString mismatch;
    do {
        mismatch = patternMismatch(screenshot(screen), area, flip, dark);
        if (mismatch.isEmpty()) {
            return {};
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return mismatch.toStdString();
}

QProcessEnvironment onDisplay(const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Where a portrait frame lands on the 1280 by 720 TV: the 320 by 480 device area is fitted to
// the screen's height (scale 1.5) and centred.
QRect onTv(const CGRect& frame) {
    return QRect(400 + static_cast<int>(frame.x * 1.5), static_cast<int>(frame.y * 1.5),
                 static_cast<int>(frame.width * 1.5), static_cast<int>(frame.height * 1.5));
}

// Twice the device area, its top left 400 points off the left: on the TV, the top of its right
// four fifths shows.
const CGRect larger{-400, 0, 640, 960};

// Screen 0 shows the pattern; the service mirrors it onto a full-screen window on screen 1.
class Mirror : public testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<VirtualDisplay>(
            QStringList{QStringLiteral("640x480x24"), QStringLiteral("1280x720x24")});
        ASSERT_FALSE(display_->name().isEmpty()) << "Xvfb did not start";
        pattern_ = std::make_unique<Pattern>(display_->name() + QStringLiteral(".0"));
        ASSERT_TRUE(pattern_->shown());
        service_ = std::make_unique<ServiceProcess>(
            QStringList{QStringLiteral("--mirror"), display_->name() + QStringLiteral(".0"),
                        QStringLiteral("--tv"), QStringLiteral("screen"),
                        QStringLiteral("--state-dir"), stateDir_.path()},
            onDisplay(display_->name() + QStringLiteral(".1")));
        ASSERT_TRUE(service_->started()) << qPrintable(service_->standardError());
        tv_ = display_->name() + QStringLiteral(".1");
    }

    QTemporaryDir stateDir_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<Pattern> pattern_;
    std::unique_ptr<ServiceProcess> service_;
    QString tv_;
};

TEST_F(Mirror, ThePatternShowsInsideTheFrameAndFollowsFrameCommands) {
    EXPECT_EQ(waitForPattern(tv_, onTv({0, 0, 320, 480}), false), "");
    const CGRect frame{40, 80, 160, 240};
    sendFrame(service_->port(), false, frame);
    EXPECT_EQ(waitForPattern(tv_, onTv(frame), false), "");
    // Larger than the TV and partly off it: the part that shows, in its place.
    sendFrame(service_->port(), false, larger);
    EXPECT_EQ(waitForPattern(tv_, onTv(larger), false), "");
    // Far off, empty and unreadable frames paint nothing; the picture is kept for the next
    // good frame.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const CGRect& away :
         {CGRect{5000, 5000, 320, 480}, CGRect{0, 0, 0, 0}, CGRect{nan, 0, 320, 480}}) {
        sendFrame(service_->port(), false, away);
        EXPECT_EQ(waitForPattern(tv_, onTv(frame), false, true), "");
    }
    sendFrame(service_->port(), false, frame);
    EXPECT_EQ(waitForPattern(tv_, onTv(frame), false), "");
}

TEST_F(Mirror, FlipMirrorsItAndOffBlackensIt) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    const QRect whole = onTv({0, 0, 320, 480});
    ASSERT_EQ(waitForPattern(tv_, whole, false), "");
    postCommand(19);  // flip
    EXPECT_EQ(waitForPattern(tv_, whole, true), "");
    sendFrame(service_->port(), false, larger);
    EXPECT_EQ(waitForPattern(tv_, onTv(larger), true), "");
    sendFrame(service_->port(), false, {0, 0, 320, 480});
    postCommand(9);  // off
    EXPECT_EQ(waitForPattern(tv_, whole, true, true), "");
    postCommand(10);  // on
    EXPECT_EQ(waitForPattern(tv_, whole, true), "");
}

// The share of the pixels inside area that are grey, neither near black nor near white.
double greyShare(const QImage& shot, const QRect& area) {
    int grey = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int value = qGreen(shot.pixel(x, y));
            grey += value > 24 && value < 231;
        }
    }
    return static_cast<double>(grey) / (area.width() * area.height());
}

TEST(MirrorScaling, OnePixelLinesScaledDownArriveAsGreysNotAsDroppedLines) {
    VirtualDisplay display({QStringLiteral("640x480x24"), QStringLiteral("1280x720x24")});
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    Pattern pattern(display.name() + QStringLiteral(".0"), QStringLiteral("lines"));
    ASSERT_TRUE(pattern.shown());
    QTemporaryDir stateDir;
    ServiceProcess service(
        {QStringLiteral("--mirror"), display.name() + QStringLiteral(".0"), QStringLiteral("--tv"),
         QStringLiteral("screen"), QStringLiteral("--state-dir"), stateDir.path()},
        onDisplay(display.name() + QStringLiteral(".1")));
    ASSERT_TRUE(service.started()) << qPrintable(service.standardError());
    // 240 x 360 on the TV: the 640 x 480 screen at 3/8 across and 3/4 down.
    const CGRect frame{0, 0, 160, 240};
    sendFrame(service.port(), false, frame);
    const QRect area = onTv(frame).adjusted(4, 4, -4, -4);
    // The halves, clear of where they meet: lines across on the left, down on the right.
    const QRect across(area.left(), area.top(), area.width() / 2 - 8, area.height());
    const QRect down(area.center().x() + 8, area.top(), area.right() - area.center().x() - 8,
                     area.height());
    QDeadlineTimer deadline(boundMs);
    double acrossGrey = 0;
    double downGrey = 0;
    do {
        const QImage shot = screenshot(display.name() + QStringLiteral(".1"));
        if (!shot.isNull() && shot.rect().contains(area)) {
            acrossGrey = greyShare(shot, across);
            downGrey = greyShare(shot, down);
            if (acrossGrey >= 0.5 && downGrey >= 0.5) {
                break;
            }
        }
        // The pace of the poll: each screenshot is a process of its own.
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    // Dropping lines leaves only black and white.
    EXPECT_GE(acrossGrey, 0.5);
    EXPECT_GE(downGrey, 0.5);
    EXPECT_TRUE(service.stop());
}

TEST(MirrorSource, GoingAwayLeavesTheServiceServing) {
    VirtualDisplay tvDisplay({QStringLiteral("1280x720x24")});
    ASSERT_FALSE(tvDisplay.name().isEmpty());
    auto source = std::make_unique<VirtualDisplay>(QStringList{QStringLiteral("640x480x24")});
    ASSERT_FALSE(source->name().isEmpty());
    const QString sourceName = source->name();
    auto pattern = std::make_unique<Pattern>(sourceName);
    ASSERT_TRUE(pattern->shown());
    QTemporaryDir stateDir;
    ServiceProcess service(
        {QStringLiteral("--mirror"), sourceName, QStringLiteral("--tv"), QStringLiteral("screen"),
         QStringLiteral("--state-dir"), stateDir.path()},
        onDisplay(tvDisplay.name()));
    ASSERT_TRUE(service.started());
    const QRect whole = onTv({0, 0, 320, 480});
    ASSERT_EQ(waitForPattern(tvDisplay.name(), whole, false), "");

    pattern.reset();
    source->end();
    QDeadlineTimer deadline(boundMs);
    while (!service.standardError().contains(QStringLiteral("no picture from ") + sourceName) &&
           !deadline.hasExpired()) {
        QThread::msleep(50);
    }
    EXPECT_TRUE(service.standardError().contains(QStringLiteral("no picture from ") + sourceName))
        << qPrintable(service.standardError());
    // Status, frames and the picture's place go on while the source is gone.
    const CGRect frame{40, 80, 160, 240};
    sendFrame(service.port(), false, frame);
    EXPECT_TRUE(waitForStatus(service.port(), [&](const TunerStatus& status) {
        return status.portraitFrame.x == frame.x && status.portraitFrame.width == frame.width;
    }));
    EXPECT_EQ(service.process().state(), QProcess::Running);
    EXPECT_TRUE(service.stop());
}

TEST(MirrorPlugins, AMissingPluginIsNamedWithItsPackageAndServingGoesOn) {
    QTemporaryDir empty;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A GStreamer that finds no plugins at all.
    environment.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), empty.path());
    environment.insert(QStringLiteral("GST_REGISTRY_1_0"), empty.filePath(QStringLiteral("reg")));
    environment.remove(QStringLiteral("GST_PLUGIN_PATH"));
    environment.remove(QStringLiteral("GST_PLUGIN_PATH_1_0"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ServiceProcess service({QStringLiteral("--mirror"), QStringLiteral(":0"),
                            QStringLiteral("--state-dir"), empty.path()},
                           environment);
    ASSERT_TRUE(service.started());
    TunerStatus status;
    EXPECT_TRUE(queryStatus(service.port(), status));
    EXPECT_TRUE(service.standardError().contains(
        QStringLiteral("'ximagesrc' is missing: install the Debian package "
                       "gstreamer1.0-plugins-good")))
        << qPrintable(service.standardError());
    EXPECT_TRUE(service.stop());
}

// Display numbers for sources that come and go under one name, from a range of their own: Xvfb
// -displayfd hands the other tests the lowest free numbers.
constexpr int firstNamedDisplay = 220;
constexpr int namedDisplays = 10;

// Holds an X display number with an abstract socket bound to its name. While the socket does not
// listen, a client finds no display there; once it listens, the kernel accepts a client's
// connection and nobody ever answers it: a silent display.
class DisplayName {
public:
    DisplayName() {
        const int start = static_cast<int>(QCoreApplication::applicationPid() % namedDisplays);
        for (int i = 0; i < namedDisplays && number_ < 0; ++i) {
            const int number = firstNamedDisplay + (start + i) % namedDisplays;
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) && bind(number)) {
                number_ = number;
            }
        }
    }
    ~DisplayName() { release(); }
    DisplayName(const DisplayName&) = delete;
    DisplayName& operator=(const DisplayName&) = delete;

    // ":N", or empty when every number of the range is taken.
    QString name() const { return number_ < 0 ? QString() : u':' + QString::number(number_); }
    // For an X server to take the name.
    void release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Held again once the X server that had the name ended.
    bool hold() { return fd_ >= 0 || bind(number_); }
    bool silence() { return fd_ >= 0 && ::listen(fd_, 64) == 0; }
    // True once a client is waiting on the silent display; takes it, so that the next one shows.
    bool waitForClient() {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, boundMs) != 1) {
            return false;
        }
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return false;
        }
        // Held open and never answered.
        clients_.push_back(client);
        return true;
    }
    void dropClients() {
        for (const int client : clients_) {
            ::close(client);
        }
        clients_.clear();
    }

private:
    bool bind(int number) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        std::memcpy(address.sun_path + 1, path.constData(), static_cast<std::size_t>(path.size()));
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return false;
        }
        fd_ = fd;
        return true;
    }

    int number_ = -1;
    int fd_ = -1;
    std::vector<int> clients_;
};

using Clock = std::chrono::steady_clock;

// A status exchange done within the panel link's bound, connection included.
bool answersInBound(std::uint16_t port) {
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const auto bound = kavex::ServiceLink::exchangeBound;
    const timeval limit{0,
                        static_cast<suseconds_t>(
                            std::chrono::duration_cast<std::chrono::microseconds>(bound).count())};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const sockaddr_in address = loopbackAddress(port);
    const std::uint8_t command = kavex::CommandQueryStatus;
    TunerStatus status;
    std::size_t received = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, &command, 1, MSG_NOSIGNAL) == 1) {
        auto* bytes = reinterpret_cast<char*>(&status);
        ssize_t count;
        while (received < sizeof status &&
               (count = ::recv(fd, bytes + received, sizeof status - received, 0)) > 0) {
            received += static_cast<std::size_t>(count);
        }
    }
    ::close(fd);
    return received == sizeof status && Clock::now() - start <= bound;
}

// Status exchanges over a second or so; how many missed the link's bound.
int lateExchanges(std::uint16_t port) {
    int late = 0;
    for (int i = 0; i < 20; ++i) {
        late += answersInBound(port) ? 0 : 1;
        QThread::msleep(50);
    }
    return late;
}

// No one listens on the port any more (a connection in TIME_WAIT does not count).
bool portFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopbackAddress(port);
    const bool free =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}

// SIGTERM; true when the service ended by itself, with status 0, within a second.
bool endsWithinASecond(ServiceProcess& service) {
    QElapsedTimer timer;
    timer.start();
    service.process().terminate();
    const bool ended = service.process().waitForFinished(boundMs);
    return ended && timer.elapsed() <= 1000 &&
           service.process().exitStatus() == QProcess::NormalExit &&
           service.process().exitCode() == 0;
}

// The service mirroring a source with no TV window system: the picture is painted offscreen,
// and --verbose reports each second's painted frames.
QStringList mirroring(const QString& source, const QTemporaryDir& stateDir) {
    return {QStringLiteral("--mirror"), source, QStringLiteral("--verbose"),
            QStringLiteral("--state-dir"), stateDir.path()};
}

QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Waits until the service's stderr holds more than count lines containing text.
bool waitForLines(const ServiceProcess& service, const QString& text, int count) {
    QDeadlineTimer deadline(boundMs);
    do {
        if (service.standardError().count(text) > count) {
            return true;
        }
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return false;
}

const QString painted = QStringLiteral("capture to paint");

class SilentSource : public testing::TestWithParam<bool> {};

// A display that accepts the connection and never answers, there at start (true) or taking the
// name of a source that went away, during the retry (false).
TEST_P(SilentSource, LeavesStatusAnsweringAndSigtermEnding) {
    const bool atStart = GetParam();
    DisplayName source;
    ASSERT_FALSE(source.name().isEmpty()) << "no free display number";
    std::unique_ptr<VirtualDisplay> server;
    if (!atStart) {
        source.release();
        server = std::make_unique<VirtualDisplay>(QStringList{QStringLiteral("640x480x24")},
                                                  source.name());
        ASSERT_EQ(server->name(), source.name()) << "Xvfb did not start";
    } else {
        ASSERT_TRUE(source.silence());
    }
    QTemporaryDir stateDir;
    ServiceProcess service(mirroring(source.name(), stateDir), offscreen());
    ASSERT_TRUE(service.started()) << qPrintable(service.standardError());
    if (!atStart) {
        ASSERT_TRUE(waitForLines(service, painted, 0)) << qPrintable(service.standardError());
        server.reset();
        ASSERT_TRUE(source.hold());
        ASSERT_TRUE(source.silence());
    }
    ASSERT_TRUE(source.waitForClient()) << qPrintable(service.standardError());
    EXPECT_EQ(lateExchanges(service.port()), 0);
    if (atStart) {
        // Given up after its bound, named, and tried again.
        QDeadlineTimer deadline(ScreenCapture::openBoundMilliseconds + boundMs);
        while (!service.standardError().contains(QStringLiteral("(the display does not answer)")) &&
               !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        EXPECT_TRUE(service.standardError().contains(
            QStringLiteral("no picture from %1 (the display does not answer); trying again every "
                           "3 s")
                .arg(source.name())))
            << qPrintable(service.standardError());
        EXPECT_TRUE(source.waitForClient());
        EXPECT_EQ(lateExchanges(service.port()), 0);
    }
    const std::uint16_t port = service.port();
    EXPECT_TRUE(endsWithinASecond(service)) << qPrintable(service.standardError());
    EXPECT_TRUE(portFree(port));
}

INSTANTIATE_TEST_SUITE_P(AtStartOrLater, SilentSource, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& which) {
                             return which.param ? "AtStart" : "DuringTheRetry";
                         });

// The source's X server is stopped while the capture reads from it.
TEST(StoppedSource, SigtermEndsTheServiceWithinASecondAndFreesThePort) {
    DisplayName source;
    ASSERT_FALSE(source.name().isEmpty()) << "no free display number";
    source.release();
    VirtualDisplay server({QStringLiteral("640x480x24")}, source.name());
    ASSERT_EQ(server.name(), source.name()) << "Xvfb did not start";
    QTemporaryDir stateDir;
    ServiceProcess service(mirroring(source.name(), stateDir), offscreen());
    ASSERT_TRUE(service.started()) << qPrintable(service.standardError());
    ASSERT_TRUE(waitForLines(service, painted, 0)) << qPrintable(service.standardError());
    const std::uint16_t port = service.port();

    ::kill(static_cast<pid_t>(server.pid()), SIGSTOP);
    // Sampled over a second, while the capture comes to wait on the stopped server.
    EXPECT_EQ(lateExchanges(port), 0);
    EXPECT_TRUE(endsWithinASecond(service)) << qPrintable(service.standardError());
    EXPECT_TRUE(portFree(port));
    ::kill(static_cast<pid_t>(server.pid()), SIGCONT);
}

// Qt's global thread pool, which the painting of large images uses, grows and shrinks by itself up
// to one thread per core, each with its event dispatcher's eventfd: it is not counted.
struct Footprint {
    int threads = -1;
    int descriptors = -1;
    qint64 residentKiB = -1;
};

Footprint footprint(qint64 pid) {
    Footprint seen;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2 && fields[0] == "Threads:") {
                seen.threads = fields[1].toInt();
            } else if (fields.size() >= 2 && fields[0] == "VmRSS:") {
                seen.residentKiB = fields[1].toLongLong();
            }
        }
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    int pooled = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll() == "Thread (pooled)\n") {
            ++pooled;
        }
    }
    seen.threads -= pooled;
    seen.descriptors =
        -pooled + static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                       .entryList(QDir::NoDotAndDotDot | QDir::System)
                                       .size());
    return seen;
}

TEST(SourceLosses, TwentyCostNoMoreThanTheFirst) {
    DisplayName source;
    ASSERT_FALSE(source.name().isEmpty()) << "no free display number";
    source.release();
    auto server =
        std::make_unique<VirtualDisplay>(QStringList{QStringLiteral("1280x720x24")}, source.name());
    ASSERT_EQ(server->name(), source.name()) << "Xvfb did not start";
    QTemporaryDir stateDir;
    ServiceProcess service(mirroring(source.name(), stateDir), offscreen());
    ASSERT_TRUE(service.started()) << qPrintable(service.standardError());
    const QString gone = QStringLiteral("no picture from ") + source.name();
    Footprint first;
    for (int loss = 1; loss <= 20; ++loss) {
        // Live: frames painted since the last loss.
        const int before = service.standardError().count(painted);
        if (loss > 1) {
            source.release();
            server = std::make_unique<VirtualDisplay>(QStringList{QStringLiteral("1280x720x24")},
                                                      source.name());
            ASSERT_EQ(server->name(), source.name()) << "Xvfb did not start again";
        }
        ASSERT_TRUE(waitForLines(service, painted, before))
            << "loss " << loss << ": " << qPrintable(service.standardError());
        if (loss == 2) {
            first = footprint(service.process().processId());
        }
        const int lost = service.standardError().count(gone);
        server.reset();
        ASSERT_TRUE(source.hold());
        ASSERT_TRUE(waitForLines(service, gone, lost))
            << "loss " << loss << ": " << qPrintable(service.standardError());
    }
    source.release();
    server =
        std::make_unique<VirtualDisplay>(QStringList{QStringLiteral("1280x720x24")}, source.name());
    ASSERT_EQ(server->name(), source.name()) << "Xvfb did not start again";
    ASSERT_TRUE(waitForLines(service, painted, service.standardError().count(painted)));
    const Footprint last = footprint(service.process().processId());
    ASSERT_GT(first.threads, 0);
    EXPECT_LE(last.threads, first.threads + 2);
    EXPECT_LE(last.descriptors, first.descriptors + 4);
    // A 1280 x 720 frame is 3.5 MiB.
    EXPECT_LE(last.residentKiB, first.residentKiB + 8 * 1024);
    EXPECT_TRUE(service.stop());
}

// Takes screenshots until area shows the colour bars of the portal's screen, mirrored on
// request (or black when dark), with black around it, for a few seconds at most (longer with
// extra); empty when it does.
std::string waitForBars(const QString& screen, const QRect& area, bool flip, bool dark = false,
                        int extra = 0) {
    // The first, third and last of the seven bars, below the middle, where "No picture from"
    // leaves the screen black.
    const QRgb grey = qRgb(191, 191, 191), cyan = qRgb(0, 191, 191), magenta = qRgb(191, 0, 191),
               deepBlue = qRgb(0, 0, 191);
    const auto at = [&](double bar) {
        return QPoint(area.left() + static_cast<int>(area.width() * (bar + 0.5) / 7),
                      area.top() + area.height() * 3 / 4);
    };
    const std::vector<Probe> probes = {
        {at(0), dark ? black : flip ? deepBlue : grey},
        {at(2), dark ? black : flip ? magenta : cyan},
        {at(6), dark ? black : flip ? grey : deepBlue},
        {area.topLeft() - QPoint(6, 0), black},
        {area.bottomRight() + QPoint(6, 0), black},
    };
    QDeadlineTimer deadline(boundMs + extra);
    QString mismatch;
    do {
        const QImage shot = screenshot(screen);
        mismatch = shot.isNull() ? QStringLiteral("no screenshot") : probeMismatch(shot, probes);
        if (mismatch.isEmpty()) {
            return {};
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return mismatch.toStdString();
}

// A Wayland desktop showing colour bars, shared through the stand-in portal; the
// service mirrors it onto a full-screen window of an X display standing in for the TV.
class PortalMirror : public testing::Test {
protected:
    void SetUp() override {
        // videotestsrc's own bars: PipeWire's producer here sends no frames for a composed screen.
        desktop_ = std::make_unique<PortalDesktop>(
            QStringLiteral("videotestsrc is-live=true pattern=smpte75 ! "
                           "video/x-raw,format=BGRx,width=640,height=480,framerate=30/1"));
        if (!desktop_->unavailable().isEmpty()) {
            GTEST_SKIP() << qPrintable(desktop_->unavailable());
        }
        tvDisplay_ = std::make_unique<VirtualDisplay>(QStringList{QStringLiteral("1280x720x24")});
        ASSERT_FALSE(tvDisplay_->name().isEmpty()) << "Xvfb did not start";
        tv_ = tvDisplay_->name();
    }

    void startPortal() { ASSERT_TRUE(desktop_->startPortal()) << "the stand-in did not start"; }

    void control(const QString& method, const QVariantList& arguments = {}) {
        const QDBusMessage reply = desktop_->control(method, arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    }

    std::unique_ptr<ServiceProcess> service(const QString& source = QStringLiteral("portal")) {
        QProcessEnvironment environment = desktop_->environment();
        environment.insert(QStringLiteral("DISPLAY"), tv_);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("kavex-portal-test"));
        auto process = std::make_unique<ServiceProcess>(
            QStringList{QStringLiteral("--mirror"), source, QStringLiteral("--tv"),
                        QStringLiteral("screen"), QStringLiteral("--state-dir"),
                        desktop_->stateDirectory()},
            environment);
        EXPECT_TRUE(process->started()) << qPrintable(process->standardError());
        return process;
    }

    void post(int tag) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/com/kavex/notify"),
                                       QStringLiteral("com.kavex.notify"), QStringLiteral("Post"));
        signal << QStringLiteral("com.kavex.position.%1").arg(tag);
        desktop_->bus().send(signal);
    }

    // The band the window writes a notice in, at the foot of the screen.
    bool waitForNotice() const {
        QDeadlineTimer deadline(boundMs);
        do {
            const QImage shot = screenshot(tv_);
            if (!shot.isNull() && (shot.pixel(4, shot.height() - 4) & 0xffffff) ==
                                      (MirrorWindow::noticeBackground & 0xffffff)) {
                return true;
            }
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return false;
    }

    std::unique_ptr<PortalDesktop> desktop_;
    std::unique_ptr<VirtualDisplay> tvDisplay_;
    QString tv_;
};

TEST_F(PortalMirror, ThePictureShowsInsideTheFrameFlipMirrorsItOffBlackensIt) {
    startPortal();
    auto tv = service(QStringLiteral("auto"));
    const QRect whole = onTv({0, 0, 320, 480});
    ASSERT_EQ(waitForBars(tv_, whole, false), "") << qPrintable(tv->standardError());
    const CGRect frame{40, 80, 160, 240};
    sendFrame(tv->port(), false, frame);
    EXPECT_EQ(waitForBars(tv_, onTv(frame), false), "");
    post(19);  // flip
    EXPECT_EQ(waitForBars(tv_, onTv(frame), true), "");
    post(9);  // off
    EXPECT_EQ(waitForBars(tv_, onTv(frame), true, true), "");
    post(10);  // on
    EXPECT_EQ(waitForBars(tv_, onTv(frame), true), "");
    EXPECT_TRUE(tv->stop());
}

TEST_F(PortalMirror, ARefusalIsWrittenInTheWindowServingGoesOnAndNoDialogFollows) {
    startPortal();
    control(QStringLiteral("Answer"), {QStringLiteral("SelectSources"), 1u});
    auto tv = service();
    EXPECT_TRUE(tv->waitForStandardError(QStringLiteral(": showing the demo picture")))
        << qPrintable(tv->standardError());
    EXPECT_TRUE(waitForNotice());
    TunerStatus status;
    EXPECT_TRUE(queryStatus(tv->port(), status));
    // No dialog follows another by itself: nothing is asked within the retry delay.
    const int asked = desktop_->calls().size();
    QThread::msleep(ScreenCapture::retryMilliseconds + 500);
    EXPECT_EQ(desktop_->calls().size(), asked) << "asked again within the retry delay";
    EXPECT_TRUE(tv->stop());
}

TEST_F(PortalMirror, AMissingPortalIsWrittenInTheWindow) {
    auto tv = service();
    EXPECT_TRUE(tv->waitForStandardError(QStringLiteral(": showing the demo picture")))
        << qPrintable(tv->standardError());
    EXPECT_TRUE(tv->standardError().contains(QStringLiteral("portal")))
        << qPrintable(tv->standardError());
    EXPECT_TRUE(waitForNotice());
    TunerStatus status;
    EXPECT_TRUE(queryStatus(tv->port(), status));
    EXPECT_TRUE(tv->stop());
}

TEST_F(PortalMirror, AnEndedStreamSaysSoAndThePictureComesBack) {
    startPortal();
    auto tv = service();
    const QRect whole = onTv({0, 0, 320, 480});
    ASSERT_EQ(waitForBars(tv_, whole, false), "") << qPrintable(tv->standardError());
    control(QStringLiteral("EndStream"));
    EXPECT_TRUE(tv->waitForStandardError(QStringLiteral("no picture from portal")))
        << qPrintable(tv->standardError());
    // "No picture from portal" in the middle of a black screen, until the desktop shares again.
    EXPECT_EQ(waitForBars(tv_, whole, false, true), "");
    EXPECT_EQ(waitForBars(tv_, whole, false, false, ScreenCapture::retryMilliseconds), "")
        << qPrintable(tv->standardError());
    int selects = 0;
    for (const QJsonValue& call : desktop_->calls()) {
        selects += call[QStringLiteral("method")] == QStringLiteral("SelectSources");
    }
    EXPECT_EQ(selects, 2);
    EXPECT_TRUE(tv->stop());
}

TEST_F(PortalMirror, TheSecondStartSendsTheStoredToken) {
    startPortal();
    const QRect whole = onTv({0, 0, 320, 480});
    {
        auto tv = service();
        ASSERT_EQ(waitForBars(tv_, whole, false), "") << qPrintable(tv->standardError());
        EXPECT_TRUE(tv->stop());
    }
    auto tv = service();
    ASSERT_EQ(waitForBars(tv_, whole, false), "") << qPrintable(tv->standardError());
    QStringList tokens;
    for (const QJsonValue& call : desktop_->calls()) {
        if (call[QStringLiteral("method")] == QStringLiteral("SelectSources")) {
            tokens << call[QStringLiteral("options")]
                          .toObject()
                          .value(QStringLiteral("restore_token"))
                          .toString(QStringLiteral("(none)"));
        }
    }
    EXPECT_EQ(tokens.join(u' '), QStringLiteral("(none) stand-in-token-1"));
    EXPECT_TRUE(tv->stop());
}

}  // namespace
}  // namespace kavex2::test
