// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace kavex::qt {

// Room kept for the window manager's title bar and frame, which a window does not know before
// it is shown.
constexpr QSize DecorationAllowance{16, 40};

// The size a window of this wanted size gets on a screen with this available area: as wanted
// where it fits, smaller where it does not, never below the window's own minimum. It keeps the
// wanted shape, taller than wide or not, so that both shapes can be had on any screen.
QSize fittedSize(QSize wanted, QSize minimum, const QRect& available);

// Resizes the window so that it fits the screen it is on (or will open on), and moves it back
// onto that screen where it sticks out. Gives the size it asked for.
QSize fitToScreen(QWidget& window, QSize wanted);

}  // namespace kavex::qt
