// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/hostile/PanelRun.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "qt/QtSettings.h"

namespace kavex::hostile {

PanelRun::PanelRun(std::uint16_t servicePort, const std::string& siteBase)
    : servicePort_(servicePort) {
    qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
    // QSettings keeps the user path it found first; several runs in one process each get theirs.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, configHome_.path());
    }
    qputenv("KAVEX_INFO_SITE_BASE", QByteArray::fromStdString(siteBase));
}

PanelRun::~PanelRun() {
    panel_.reset();
    // What the panel left to be deleted goes before the next run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qunsetenv("KAVEX_INFO_SITE_BASE");
}

QString PanelRun::settingsFile() const {
    return qt::QtSettings().fileName();
}

std::chrono::milliseconds PanelRun::launchAndRun(std::chrono::milliseconds duration) {
    QElapsedTimer launchTime;
    launchTime.start();
    panel_ = std::make_unique<qt::QtPanel>(servicePort_);
    panel_->launch();
    const auto launch = std::chrono::milliseconds(launchTime.elapsed());
    auto& settings = dynamic_cast<qt::QtSettings&>(panel_->platform().standardUserDefaults());
    EXPECT_TRUE(settings.fileName().startsWith(configHome_.path()))
        << settings.fileName().toStdString();
    return std::max(launch, run(duration));
}

bool PanelRun::waitForDownloadEnd(std::chrono::milliseconds bound) {
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] {
        return static_cast<int>(std::max<qint64>(0, bound.count() - clock.elapsed()));
    };
    if (!QTest::qWaitFor([this] { return !panel_->platform().backgroundWorkPending(); }, left())) {
        return false;
    }
    // The thread's hand-over queues the alert in turn: two rounds of the main thread's queue.
    for (int round = 0; round < 2; ++round) {
        bool reached = false;
        panel_->platform().onMainThread([&reached] { reached = true; });
        if (!QTest::qWaitFor([&reached] { return reached; }, left())) {
            return false;
        }
    }
    return true;
}

std::chrono::milliseconds PanelRun::run(std::chrono::milliseconds duration) {
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTick.restart()); });

    // Refreshes and frame commits by turns, as a user tapping and dragging would cause them;
    // spaced wider than an exchange's bound, so that a stalled one never makes the next one due.
    QTimer exchanges;
    exchanges.setInterval(250);
    QObject::connect(&exchanges, &QTimer::timeout, [this] {
        KavexTunerViewController& c = controller();
        if (++exchanges_ % 2 == 0) {
            c.updateStatus(RefreshSender::Controller);
        } else {
            const float step = static_cast<float>(exchanges_);
            c.updateFrame({step, step, 200, 300});
        }
    });

    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    sinceTick.start();
    ticker.start();
    exchanges.start();
    loop.exec();
    return std::chrono::milliseconds(std::max(longest, sinceTick.elapsed()));
}

QString settingsCopy(const QString& fileName, const QTemporaryDir& dir) {
    static int copies = 0;
    const QString copy = dir.filePath(QStringLiteral("copy-%1.ini").arg(++copies));
    EXPECT_TRUE(QFile::copy(fileName, copy)) << fileName.toStdString();
    return copy;
}

void expectValidSettings(const QString& fileName) {
    QTemporaryDir dir;
    QSettings settings(settingsCopy(fileName, dir), QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    EXPECT_TRUE(settings.contains(QStringLiteral("run")));
}

}  // namespace kavex::hostile
