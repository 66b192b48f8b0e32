// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The least a Qt Widgets program with as many widgets as the panel does to show its window and
// write its store through, as the panel's launch must before its first frame: the floor of the
// start-up benchmark. With KAVEX_EXIT_AFTER_SHOWN set it writes "shown" and quits once the window
// has been exposed and painted, as kavex-tuner does. With --no-store it writes nothing: the
// earlier floor, kept for comparison. With --panel-texts its buttons bear the panel's titles in a
// bold face and its labels the panel's texts, so that it draws the same glyphs in the same two
// faces: a comparison that tells the cost of the panel's texts from the rest of its launch.
#include <unistd.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QWidget>
#include <cstring>

#include "qt/QuitWhenShown.h"

namespace {

const char* const panelTitles[25] = {
    "Narrower", "Up",      "Wider",     "Taller", "Left",   "Reset", "Right", "Shorter", "Save",
    "Down",     "Restore", "Calibrate", "Off",    "On",     "Auto",  "Flip",  "Gaming",  "Video",
    "Split",    "Trace",   "App",       "Phone",  "Locked", "Info",  "Donate"};

}  // namespace

int main(int argc, char** argv) {
    const bool writeStore = !(argc > 1 && std::strcmp(argv[1], "--no-store") == 0);
    const bool panelTexts = argc > 1 && std::strcmp(argv[1], "--panel-texts") == 0;
    QApplication application(argc, argv);
    kavex::qt::QuitWhenShown quitWhenShown;
    quitWhenShown.installIfAsked();

    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->addWidget(new QLabel(QStringLiteral("Portrait mode parameters")), 0, 0, 1, 5);
    for (int i = 0; i < 25; ++i) {
        auto* button =
            new QPushButton(panelTexts ? QString::fromLatin1(panelTitles[i]) : QString::number(i));
        if (panelTexts) {
            QFont bold = button->font();
            bold.setBold(true);
            button->setFont(bold);
        }
        grid->addWidget(button, 1 + i / 5, i % 5);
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
