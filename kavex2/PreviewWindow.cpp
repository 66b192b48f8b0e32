// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/PreviewWindow.h"

#include <QPainter>

#include "kavex2/PreviewPainter.h"
#include "kavex2/ServiceState.h"

namespace kavex2 {

// Paints the TV preview afresh from the service state on each paint event. The state is held by
// reference, so it must outlive the window, and a change in it shows only at the next repaint.
PreviewWindow::PreviewWindow(const ServiceState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setWindowTitle(QStringLiteral("Kavex2 TV preview"));
    setMinimumSize(360, 280);
    resize(800, 540);
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PreviewPainter::paint(painter, QSizeF(size()), state_.status(), state_.landscape());
}

}  // namespace kavex2
