// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kavex::qt {

// Picks a window size that fits the screen and keeps the wanted shape, then applies it and pulls a
// visible window back inside. A wanted 400x800 on an 800x400 area is cut to 400x360, so the width
// drops to 359; a square counts as not taller. The minimum comes last and wins over both screen
// and shape.
QSize fittedSize(QSize wanted, QSize minimum, const QRect& available) {
    const QSize room = (available.size() - DecorationAllowance).expandedTo(QSize(0, 0));
    QSize size = wanted.boundedTo(room);
    if (wanted.height() > wanted.width() && size.height() <= size.width()) {
        size.setWidth(size.height() - 1);
    } else if (wanted.height() <= wanted.width() && size.height() > size.width()) {
        size.setHeight(size.width());
    }
    return size.expandedTo(minimum);
}

QSize fitToScreen(QWidget& window, QSize wanted) {
    QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.resize(wanted);
        return wanted;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = fittedSize(wanted, window.minimumSizeHint(), available);
    window.resize(size);
    if (window.isVisible()) {
        const QRect frame = window.frameGeometry();
        QPoint at = frame.topLeft();
        // right() is left plus width minus 1, hence the + 1. For a frame wider than the area, max
        // keeps the bounds in the order std::clamp requires and pins the left edge.
        at.setX(std::clamp(at.x(), available.left(),
                           std::max(available.left(), available.right() - frame.width() + 1)));
        at.setY(std::clamp(at.y(), available.top(),
                           std::max(available.top(), available.bottom() - frame.height() + 1)));
        if (at != frame.topLeft()) {
            window.move(at);
        }
    }
    return size;
}

}  // namespace kavex::qt
