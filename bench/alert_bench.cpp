// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The reminder alert: from showAlert to the alert shown, laid out and painted once, for a
// message of 12,000 line breaks (60 KB, under the reminder file's 64 KB), for one long line of
// 60,000 characters, and for the usual one-line message as the floor. Offscreen, on an
// 800x800 screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMessageBox>
#include <string>

#include "qt/QtPlatform.h"

namespace {

std::string manyLines() {
    std::string text;
    for (int i = 0; i < 12000; ++i) {
        text += "line\n";
    }
    return text;
}

void showAndClose(benchmark::State& state, const std::string& message) {
    kavex::qt::QtPlatform platform;
    for (auto _ : state) {
        platform.showAlert({"Enjoying KavexTuner?", message, "Later", {"Donate"}}, nullptr);
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible()) {
                box = shown;
            }
        }
        if (box == nullptr) {
            state.SkipWithError("no alert shown");
            return;
        }
        box->repaint();
        state.PauseTiming();
        delete box;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_ReminderAlert_ManyLines(benchmark::State& state) {
    showAndClose(state, manyLines());
}

void BM_ReminderAlert_OneLongLine(benchmark::State& state) {
    showAndClose(state, std::string(60000, 'x'));
}

void BM_ReminderAlert_Usual(benchmark::State& state) {
    showAndClose(state, "Donations keep it going.");
}

BENCHMARK(BM_ReminderAlert_ManyLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReminderAlert_OneLongLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReminderAlert_Usual)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
