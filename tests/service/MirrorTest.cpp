// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "tests/support/PostCommand.h"
#include "tests/support/ServiceProcess.h"

namespace kavex2::test {
namespace {

using namespace kavex::test;

using kavex::CGRect;
using kavex::TunerStatus;

constexpr int boundMs = 8000;

// An Xvfb of its own on a display number it picks itself.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QStringList& screens) {
        QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")};
        for (int i = 0; i < screens.size(); ++i) {
            arguments << QStringLiteral("-screen") << QString::number(i) << screens[i];
        }
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("Xvfb"), arguments);
        QDeadlineTimer deadline(boundMs);
        while (!process_.canReadLine() && process_.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
        const QByteArray number = process_.readLine().trimmed();
        if (!number.isEmpty()) {
            name_ = u':' + QString::fromLatin1(number);
        }
    }
    ~VirtualDisplay() { end(); }

    void end() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(boundMs);
        }
    }
    // ":N", or empty when Xvfb did not start.
    const QString& name() const { return name_; }

private:
    QProcess process_;
    QString name_;
};

// The test pattern, full screen on one display: red left half, blue right half, green band
// across the top quarter of the red.
class Pattern {
public:
    explicit Pattern(const QString& display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(environment);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral(KAVEX2_MIRROR_PATTERN_PATH), QStringList());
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
    const struct {
        QPoint point;
        QRgb colour;
    } probes[] = {
        {at(left, 0.6), dark ? black : red},    {at(right, 0.6), dark ? black : blue},
        {at(left, 0.1), dark ? black : green},  {at(right, 0.1), dark ? black : blue},
        {area.topLeft() - QPoint(6, 0), black}, {area.bottomRight() + QPoint(6, 0), black},
    };
    QString mismatch;
    for (const auto& probe : probes) {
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
    postCommand(9);  // off
    EXPECT_EQ(waitForPattern(tv_, whole, true, true), "");
    postCommand(10);  // on
    EXPECT_EQ(waitForPattern(tv_, whole, true), "");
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

}  // namespace
}  // namespace kavex2::test
