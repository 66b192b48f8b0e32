// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// KAVEX_EXIT_AFTER_SHOWN: once the window has been exposed and painted, write "shown" on
// standard output and quit, so that the start-up benchmark can time a launch to window shown.
// Header-only, so that the benchmark's minimal program uses the very same without our library.

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace kavex::qt {

class QuitWhenShown : public QObject {
public:
    // Watches the application when the variable is set; does nothing otherwise.
    void installIfAsked() {
        if (qEnvironmentVariableIsSet("KAVEX_EXIT_AFTER_SHOWN")) {
            QCoreApplication::instance()->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // After this expose has been painted.
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, "shown\n", 6);
                QCoreApplication::quit();
            });
        }
        return false;
    }
};

}  // namespace kavex::qt
