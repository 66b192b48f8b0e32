// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/MirrorWindow.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <chrono>

#include "kavex2/LogCategories.h"
#include "kavex2/MirrorPainter.h"
#include "kavex2/PreviewPainter.h"
#include "kavex2/ScreenCapture.h"
#include "kavex2/ServiceState.h"

namespace kavex2 {

MirrorWindow::MirrorWindow(const ServiceState& state, const ScreenCapture* capture, bool tv,
                           QWidget* parent)
    : QWidget(parent), state_(state), capture_(capture), tv_(tv) {
    setWindowTitle(QStringLiteral("Kavex2 TV"));
    // Every paint covers the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!tv) {
        setMinimumSize(360, 280);
        resize(800, 540);
    }
    reportTimer_.start();
}

QRectF MirrorWindow::screen() const {
    const QSizeF canvas(size());
    return tv_ ? QRectF(QPointF(0, 0), canvas) : PreviewPainter::screenRect(canvas);
}

void MirrorWindow::pictureChanged() {
    const TunerStatus& status = state_.status();
    const QRectF area = screen();
    const QRectF picture =
        MirrorPainter::target(area, kavex::storedFrame(status, state_.landscape()),
                              state_.landscape())
            .intersected(area);
    // Only the picture changes with a new frame; the rest of the window stays as it is.
    if (status.on && !picture.isEmpty() && capture_ && capture_->live() && notice_.isEmpty()) {
        update(picture.toAlignedRect());
    }
}

void MirrorWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF canvas(size());
    const TunerStatus& status = state_.status();
    if (!capture_ || !notice_.isEmpty()) {
        PreviewPainter::paint(painter, canvas, status, state_.landscape());
        paintNotice(painter);
        return;
    }
    if (!tv_) {
        PreviewPainter::paint(painter, canvas, status, state_.landscape());
    }
    const QRectF screen = this->screen();
    const QString message =
        capture_->live() ? QString() : QStringLiteral("No picture from %1").arg(capture_->source());
    MirrorPainter::paint(painter, screen, status, state_.landscape(), capture_->frame(), message);
    if (mirrorLog().isDebugEnabled()) {
        measure();
    }
}

void MirrorWindow::setNotice(const QString& notice) {
    if (notice != notice_) {
        notice_ = notice;
        update();
    }
}

// A band across the foot of the screen, so that the demo picture stays in view above it.
void MirrorWindow::paintNotice(QPainter& painter) const {
    if (notice_.isEmpty()) {
        return;
    }
    const QRectF screen = this->screen();
    QFont font;
    font.setPixelSize(static_cast<int>(std::clamp<qreal>(screen.height() / 28, 10, 32)));
    const QFontMetricsF metrics(font);
    const qreal margin = font.pixelSize() / 2.0;
    const QRectF text =
        metrics.boundingRect(QRectF(0, 0, screen.width() - 2 * margin, screen.height()),
                             Qt::AlignCenter | Qt::TextWordWrap, notice_);
    const qreal height = std::min(screen.height(), text.height() + 2 * margin);
    const QRectF band(screen.left(), screen.bottom() - height, screen.width(), height);
    painter.save();
    painter.setClipRect(screen, Qt::IntersectClip);
    painter.fillRect(band, noticeBackground);
    painter.setFont(font);
    painter.setPen(QColor(0xf0, 0xf2, 0xf6));
    painter.drawText(band.adjusted(margin, 0, -margin, 0), Qt::AlignCenter | Qt::TextWordWrap,
                     notice_);
    painter.restore();
}

// Capture to paint of each new frame, reported once a second.
void MirrorWindow::measure() {
    if (capture_->live() && capture_->captureTime() != lastPainted_) {
        lastPainted_ = capture_->captureTime();
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        latencies_.push_back(static_cast<double>(now - lastPainted_) / 1e6);
    }
    if (reportTimer_.elapsed() >= 1000 && !latencies_.empty()) {
        std::sort(latencies_.begin(), latencies_.end());
        qCDebug(mirrorLog,
                "kavex2-service: mirror: %zu frames in %.1f s, capture to paint p50 %.1f ms",
                latencies_.size(), static_cast<double>(reportTimer_.elapsed()) / 1000,
                latencies_[latencies_.size() / 2]);
        latencies_.clear();
        reportTimer_.restart();
    }
}

}  // namespace kavex2
