// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "qt/QtPanel.h"
#include "tests/support/Loopback.h"
#include "tests/support/ServiceProcess.h"

namespace kavex::test {
namespace {

bool sessionBus() {
    return QDBusConnection::sessionBus().isConnected();
}

// The panel as its own process: reads the title colours it reports with KAVEX_TRACE=1.
class PanelProcess {
public:
    explicit PanelProcess(std::uint16_t port) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAVEX_SERVICE_PORT"), QString::number(port));
        env.insert(QStringLiteral("KAVEX_TRACE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // The reminder download has nowhere to go.
        env.insert(QStringLiteral("KAVEX_INFO_SITE_BASE"), QString::fromStdString(noSite.url()));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KAVEX_TUNER_BINARY), {});
    }
    ~PanelProcess() {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // Waits until every one of the eleven mode buttons has been coloured at least `rounds` times.
    std::map<QString, QString> titles(int rounds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
            std::map<QString, QString> last;
            std::map<QString, int> count;
            for (const QByteArray& line : err.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() == 4 && words[0] == "kavex-tuner:" && words[1] == "title") {
                    last[QString::fromUtf8(words[2])] = QString::fromUtf8(words[3]);
                    ++count[QString::fromUtf8(words[2])];
                }
            }
            if (count.size() == 11 && std::all_of(count.begin(), count.end(), [&](auto& entry) {
                    return entry.second >= rounds;
                })) {
                return last;
            }
        }
        return {};
    }

    test::ClosedPort noSite;
    QTemporaryDir config;
    QProcess process;
    QByteArray err;
};

TEST(PanelWithService, TheButtonsTakeTheServicesState) {
    ServiceProcess service;
    ASSERT_NE(service.port(), 0) << "the service did not start";
    PanelProcess panel(service.port());
    const auto titles = panel.titles(1);
    ASSERT_EQ(titles.size(), 11u) << panel.err.toStdString();
    for (const auto& [name, colour] : titles) {
        const bool green = name == "bOn" || name == "bApp";
        EXPECT_EQ(colour, green ? "#00ff00" : "#ff0000") << name.toStdString();
    }
    EXPECT_TRUE(panel.err.startsWith("KavexTuner applicationDidFinishLaunching\n") ||
                panel.err.contains("\nKavexTuner applicationDidFinishLaunching\n"));
}

TEST(PanelWithService, APressReachesTheServiceAndTheColoursFollow) {
    if (!sessionBus()) {
        GTEST_SKIP() << "no session bus";
    }
    ServiceProcess service;
    ASSERT_NE(service.port(), 0) << "the service did not start";
    kavex::qt::QtPanel panel(service.port());
    panel.launch();
    // Help has been seen for the gaming and off buttons already.
    panel.controller().defaults->setBool("11", true);
    panel.controller().defaults->setBool("9", true);
    auto* gaming = panel.commandButton(11);
    auto* off = panel.commandButton(9);
    ASSERT_NE(gaming, nullptr);
    // The launch's refresh, half a second on, shows what the service holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gaming->titleColor() == Color::redColor(); }, 3000));

    QTest::mouseClick(gaming->widget(), Qt::LeftButton);
    QTest::mouseClick(off->widget(), Qt::LeftButton);
    // The press's own refresh comes half a second later, the live one within a second: either
    // shows what the service now holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gaming->titleColor() == Color::greenColor(); }, 3000));
    EXPECT_EQ(off->titleColor(), Color::greenColor());
    EXPECT_EQ(panel.commandButton(10)->titleColor(), Color::redColor());
}

}  // namespace
}  // namespace kavex::test
