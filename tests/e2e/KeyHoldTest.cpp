// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A held arrow key on a real X server: the panel posts as a finger held as long, at whatever
// delay and rate the server repeats the key.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/Loopback.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/Waits.h"

namespace kavex::test {
namespace {

// The key stays down this long: the hold itself, which the counts are measured over.
void keepTheKeyDownFor(int ms) {
    QTest::qWait(ms);
}

constexpr int Bound = 8000;

// Stands in for the service: the times at which each Right command arrives on the bus.
class CommandClock : public QObject {
    Q_OBJECT
public:
    std::vector<qint64> at;
    QElapsedTimer clock;
public slots:
    void post(const QString& /*name*/) { at.push_back(clock.elapsed()); }
};

TEST(KeyHoldOnX, ARightArrowHeldPostsAsAFingerAtEveryRepeatRateOfTheServer) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";

    QTemporaryDir config;
    ClosedPort noService;
    QProcess panel;
    // Ended however the test ends.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> ending(&panel, [](QProcess* process) {
        process->terminate();
        if (!process->waitForFinished(Bound)) {
            process->kill();
            process->waitForFinished(Bound);
        }
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("KAVEX_SERVICE_PORT"), QString::number(noService.port()));
    environment.insert(QStringLiteral("KAVEX_INFO_SITE_BASE"),
                       QString::fromStdString(noService.url()));
    panel.setProcessEnvironment(environment);
    panel.setStandardErrorFile(QProcess::nullDevice());
    panel.start(QStringLiteral(KAVEX_TUNER_BINARY), {});
    ASSERT_TRUE(panel.waitForStarted(Bound));
    ASSERT_TRUE(display.focusWindowOf(panel.processId())) << "the panel's window did not show";

    CommandClock commands;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "KeyHoldOnX");
    ASSERT_TRUE(bus.connect(QString(), "/com/kavex/notify", "com.kavex.notify", "Post",
                            {"com.kavex.position.2"}, "s", &commands, SLOT(post(QString))));

    struct Rate {
        int delayMs;
        int perSecond;
    };
    for (const Rate rate : {Rate{660, 25}, Rate{200, 30}, Rate{250, 60}}) {
        SCOPED_TRACE(rate.delayMs);
        ASSERT_TRUE(display
                        .run(QStringLiteral("xset"),
                             {QStringLiteral("r"), QStringLiteral("rate"),
                              QString::number(rate.delayMs), QString::number(rate.perSecond)})
                        .has_value());
        ASSERT_TRUE(
            display.run(QStringLiteral("xset"), {QStringLiteral("q")})
                .value_or(QByteArray())
                .contains(QStringLiteral("auto repeat delay:  %1").arg(rate.delayMs).toUtf8()));
        commands.at.clear();
        commands.clock.start();
        display.run(QStringLiteral("xdotool"),
                    {QStringLiteral("keydown"), QStringLiteral("Right")});
        keepTheKeyDownFor(2250);
        display.run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Right")});
        const qint64 held = commands.clock.elapsed();
        // Whatever is still on its way arrives within this; nothing is posted after the release.
        nothingMoreComesWithin(600);

        ASSERT_GE(commands.at.size(), 2u);
        const qint64 pressed = commands.at.front();
        EXPECT_NEAR(commands.at[1] - pressed, 1000, 250) << "the first repeat comes after 1.0 s";
        for (std::size_t i = 2; i < commands.at.size(); ++i) {
            const qint64 gap = commands.at[i] - commands.at[i - 1];
            EXPECT_GE(gap, 50) << "no repeat of the server's own, " << i;
            EXPECT_LE(gap, 300) << "no restart of the hold, " << i;
        }
        // The press, then one every 0.1 s from 1.0 s on while the key is down.
        const auto expected = static_cast<std::size_t>(1 + (held - pressed - 1000) / 100 + 1);
        EXPECT_LE(commands.at.size(), expected + 1);
        EXPECT_GE(commands.at.size() + 2, expected);
        EXPECT_LE(commands.at.back(), held + 150) << "nothing after the release";
    }

    bus.disconnect(QString(), "/com/kavex/notify", "com.kavex.notify", "Post",
                   {"com.kavex.position.2"}, "s", &commands, SLOT(post(QString)));
    QDBusConnection::disconnectFromBus("KeyHoldOnX");
}

}  // namespace
}  // namespace kavex::test

#include "KeyHoldTest.moc"
