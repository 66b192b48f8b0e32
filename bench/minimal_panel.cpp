// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The least a Qt Widgets program with as many widgets as the panel does to show its window and
// write its store through, as the panel's launch must before its first frame: the floor of the
// start-up benchmark. With KAVEX_EXIT_AFTER_SHOWN set it writes "shown" and quits once the window
// has been exposed and painted, as kavex-tuner does. With --no-store it writes nothing: the
// earlier floor, kept for comparison.
#include <unistd.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QWidget>
#include <cstring>

#include "qt/QuitWhenShown.h"

int main(int argc, char** argv) {
    const bool writeStore = !(argc > 1 && std::strcmp(argv[1], "--no-store") == 0);
    QApplication application(argc, argv);
    kavex::qt::QuitWhenShown quitWhenShown;
    quitWhenShown.installIfAsked();

    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->addWidget(new QLabel(QStringLiteral("Portrait mode parameters")), 0, 0, 1, 5);
    for (int i = 0; i < 25; ++i) {
        grid->addWidget(new QPushButton(QString::number(i)), 1 + i / 5, i % 5);
    }
    grid->addWidget(new QLabel(QStringLiteral("v1.4.3")), 6, 0, 1, 5);
    window.resize(320, 480);
    if (writeStore) {
        // The panel's own store, one integer in it, on disk before the window shows.
        QSettings store(QStringLiteral("Kavex"), QStringLiteral("KavexTuner"));
        store.setValue(QStringLiteral("minimalRun"), static_cast<int>(::getpid()));
        store.sync();
    }
    window.show();
    return QApplication::exec();
}
