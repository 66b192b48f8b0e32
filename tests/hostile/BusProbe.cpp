// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A panel that presses a few command buttons once it is up and prints, in milliseconds, the
// longest a press held the main thread; then it runs on until it is ended.
//   kavex-bus-probe
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "qt/QtPanel.h"
#include "tests/support/Loopback.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const kavex::test::ClosedPort nobody;
    kavex::qt::QtPanel panel(nobody.port());
    panel.launch();
    QTimer::singleShot(100, &application, [&panel] {
        qint64 longest = 0;
        for (int tag : {10, 9, 11, 1}) {
            QElapsedTimer press;
            press.start();
            QTest::mouseClick(panel.commandButton(tag)->widget(), Qt::LeftButton);
            longest = std::max(longest, press.elapsed());
        }
        std::printf("%lld\n", static_cast<long long>(longest));
        std::fflush(stdout);
    });
    return QApplication::exec();
}
