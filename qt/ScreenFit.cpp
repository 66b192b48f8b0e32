// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kavex::qt {

QSize fittedSize(QSize wanted, QSize minimum, const QRect& available) {
    const QSize room = (available.size() - DecorationAllowance).expandedTo(QSize(0, 0));
    return wanted.boundedTo(room).expandedTo(minimum);
}

void fitToScreen(QWidget& window, QSize wanted) {
    QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    window.resize(fittedSize(wanted, window.minimumSizeHint(), available));
    if (window.isVisible()) {
        const QRect frame = window.frameGeometry();
        QPoint at = frame.topLeft();
        at.setX(std::clamp(at.x(), available.left(),
                           std::max(available.left(), available.right() - frame.width() + 1)));
        at.setY(std::clamp(at.y(), available.top(),
                           std::max(available.top(), available.bottom() - frame.height() + 1)));
        if (at != frame.topLeft()) {
            window.move(at);
        }
    }
}

}  // namespace kavex::qt
