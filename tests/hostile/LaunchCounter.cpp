// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the panel's launch step once on the real settings store, after a line on standard input,
// so that a test can release many of them at the same moment. Prints the "run" it stored.
//   kavex-launch-counter FILE
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/KavexTunerViewController.h"
#include "qt/QtPlatform.h"
#include "qt/QtSettings.h"
#include "tests/support/Loopback.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    kavex::qt::QtSettings settings(QString::fromLocal8Bit(argv[1]));
    kavex::qt::QtPlatform platform;
    const kavex::test::ClosedPort nobody;
    kavex::ServiceLink link(nobody.port());
    kavex::KavexTunerViewController controller(platform, link);
    controller.defaults = &settings;
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    controller.launchReminder();
    std::printf("%d\n", settings.integerForKey("run"));
    return 0;
}
