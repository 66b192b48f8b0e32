// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel as kavex-tuner starts it, for a test that cannot press its buttons: "info" on
// standard input opens the information page; "page 1" (or "page 0") on standard output says that
// the page has loaded (or failed).
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "qt/GlDriverChoice.h"
#include "qt/QtPanel.h"
#include "tests/support/EnginePage.h"
#include "tests/support/Loopback.h"

int main(int argc, char** argv) {
    kavex::qt::forgoGlDriver();
    QApplication application(argc, argv);
    kavex::qt::settleGlDriverChoice();
    const kavex::test::ClosedPort nobody;
    kavex::qt::QtPanel panel(nobody.port());
    panel.launch();
    auto* loads = new kavex::test::EngineLoads(
        panel.window()->findChild<QWidget*>(QStringLiteral("infoView")));
    loads->finished = [](bool ok) {
        std::printf("page %d\n", ok ? 1 : 0);
        std::fflush(stdout);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            QApplication::quit();
        } else if (QByteArray(line).startsWith("info")) {
            panel.controller().info();
        }
    });
    return QApplication::exec();
}
