// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/MirrorWindow.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <chrono>

#include "kavex2/LogCategories.h"
#include "kavex2/MirrorPainter.h"
#include "kavex2/PreviewPainter.h"
#include "kavex2/ScreenCapture.h"
#include "kavex2/ServiceState.h"
#include "kavex2/XFramePresenter.h"

namespace kavex2 {

MirrorWindow::MirrorWindow(const ServiceState& state, ScreenCapture* capture, bool tv,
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
    if (capture_) {
        connect(capture_, &ScreenCapture::releasingFrame, this, [this] {
            if (presenter_) {
                presenter_->finish();
            }
        });
    }
}

MirrorWindow::~MirrorWindow() = default;

std::unique_ptr<MirrorWindow> MirrorWindow::preview(const ServiceState& state) {
    auto window = std::make_unique<MirrorWindow>(state, nullptr, false);
    window->setWindowTitle(QStringLiteral("Kavex2 TV preview"));
    return window;
}

QRectF MirrorWindow::screen() const {
    const QSizeF canvas(size());
    return tv_ ? QRectF(QPointF(0, 0), canvas) : PreviewPainter::screenRect(canvas);
}

void MirrorWindow::pictureChanged() {
    const TunerStatus& status = state_.status();
    const QRectF area = screen();
    const QRectF target = MirrorPainter::target(
        area, kavex::storedFrame(status, state_.landscape()), state_.landscape());
    const QRectF picture = target.intersected(area);
    // Only the picture changes with a new frame; the rest of the window stays as it is.
    if (status.on && !picture.isEmpty() && capture_ && capture_->live() && notice_.isEmpty() &&
        !putFrame(target)) {
        update(picture.toAlignedRect());
    }
}

// A frame made for the pixels it lands on goes to the display as it is, without a paint: the
// window's backing store keeps the frame painted last, which any paint replaces with the newest.
bool MirrorWindow::putFrame(const QRectF& target) {
    if (!tv_ || state_.status().flip != 0 || devicePixelRatioF() != 1 || !isVisible()) {
        return false;
    }
    if (!presenterTried_) {
        presenterTried_ = true;
        presenter_ = XFramePresenter::create(this);
        if (presenter_ && windowHandle()) {
            // A server that shows the window again shows the backing store's older frame.
            windowHandle()->installEventFilter(this);
        }
    }
    if (!presenter_) {
        return false;
    }
    const QImage& frame = capture_->frame();
    const QRectF place = MirrorPainter::placed(target, capture_->part(), false);
    const QRect pixels(place.topLeft().toPoint(), frame.size());
    if (frame.isNull() || QRectF(pixels) != place || !QRectF(rect()).contains(place)) {
        return false;
    }
    const ScreenCapture::FrameMemory memory = capture_->frameMemory();
    if (!presenter_->put(memory.fd, memory.id, memory.offset, memory.stride, frame.size(),
                         pixels.topLeft())) {
        return false;
    }
    if (mirrorLog().isDebugEnabled()) {
        measure();
    }
    return true;
}

bool MirrorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        update();
    }
    return QWidget::eventFilter(watched, event);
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
    const bool flip = status.flip != 0;
    if (status.on) {
        // The capture scales the frames that follow to where this one lands; until they come,
        // the painter scales the one it has.
        const MirrorPainter::View view = MirrorPainter::view(
            screen,
            MirrorPainter::target(screen, kavex::storedFrame(status, state_.landscape()),
                                  state_.landscape()),
            flip, devicePixelRatioF());
        if (!view.size.isEmpty()) {
            capture_->setView(view.part, view.size);
        }
    }
    const QString message =
        capture_->live() ? QString() : QStringLiteral("No picture from %1").arg(capture_->source());
    MirrorPainter::paint(painter, screen, status, state_.landscape(), capture_->frame(),
                         capture_->part(), message);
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
