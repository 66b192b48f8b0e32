// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/MirrorPainter.h"

#include <QFont>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

#include "kavex2/PreviewPainter.h"

namespace kavex2 {

QRectF MirrorPainter::target(const QRectF& screen, const kavex::CGRect& frame, bool landscape) {
    if (!std::isfinite(frame.x) || !std::isfinite(frame.y) || !std::isfinite(frame.width) ||
        !std::isfinite(frame.height)) {
        return {};
    }
    const QRectF rect = PreviewPainter::pictureRect(screen, frame, landscape);
    if (!std::isfinite(rect.left()) || !std::isfinite(rect.top()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height()) || rect.width() <= 0 || rect.height() <= 0) {
        return {};
    }
    return rect;
}

QRectF MirrorPainter::placed(const QRectF& target, const QRectF& part, bool flip) {
    const qreal left = flip ? target.right() - part.right() * target.width()
                            : target.left() + part.left() * target.width();
    return QRectF(left, target.top() + part.top() * target.height(), part.width() * target.width(),
                  part.height() * target.height());
}

MirrorPainter::View MirrorPainter::view(const QRectF& screen, const QRectF& target, bool flip,
                                        qreal pixelRatio) {
    const QRectF visible = target.intersected(screen);
    if (target.isEmpty() || visible.isEmpty() || !(pixelRatio > 0)) {
        return {};
    }
    // The whole pixels inside; a frame edge within a pixel leaves that pixel black.
    constexpr qreal slack = 1e-6;
    const auto inner = [&](qreal low, qreal high) {
        return std::pair(static_cast<int>(std::ceil(low * pixelRatio - slack)),
                         static_cast<int>(std::floor(high * pixelRatio + slack)));
    };
    const auto [x0, x1] = inner(visible.left(), visible.right());
    const auto [y0, y1] = inner(visible.top(), visible.bottom());
    const QRect pixels(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
    if (pixels.isEmpty()) {
        return {};
    }
    const QRectF shown(QPointF(pixels.left(), pixels.top()) / pixelRatio,
                       QPointF(pixels.right() + 1, pixels.bottom() + 1) / pixelRatio);
    const qreal left = flip ? target.right() - shown.right() : shown.left() - target.left();
    const QRectF part(left / target.width(), (shown.top() - target.top()) / target.height(),
                      shown.width() / target.width(), shown.height() / target.height());
    return {part & QRectF(0, 0, 1, 1), pixels.size()};
}

void MirrorPainter::paintPicture(QPainter& painter, const QRectF& screen, const QRectF& target,
                                 const QImage& picture, const QRectF& part, bool flip) {
    const QRectF place = placed(target, part, flip);
    const QRectF visible = place.intersected(screen);
    if (picture.isNull() || place.isEmpty() || visible.isEmpty()) {
        return;
    }
    // Only the part of the picture that lands on the screen area is drawn. A picture the capture
    // made for this place is copied as it is; one made for another (the frame or the window just
    // changed) is scaled until the next frame comes.
    const qreal sx = picture.width() / place.width();
    const qreal sy = picture.height() / place.height();
    const qreal left = flip ? place.right() - visible.right() : visible.left() - place.left();
    const QRectF source(left * sx, (visible.top() - place.top()) * sy, visible.width() * sx,
                        visible.height() * sy);
    painter.save();
    painter.setClipRect(screen, Qt::IntersectClip);
    if (flip) {
        painter.translate(visible.left() + visible.right(), 0);
        painter.scale(-1, 1);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(visible, picture, source);
    painter.restore();
    makeOpaque(painter, visible.toAlignedRect(), picture);
}

namespace {

// Whether a compositor can read the fourth byte of what the painter paints on as alpha. An X
// window without alpha drops the byte, and the pass that would raise it costs a tenth of a core
// at 1920 x 1080 and 30 frames a second; Wayland's shared-memory buffers keep it.
bool surfaceKeepsAlpha(const QPainter& painter, const QImage* surface) {
    const QPaintDevice* device = painter.device();
    if (device && device->devType() == QInternal::Widget &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QWindow* window = static_cast<const QWidget*>(device)->window()->windowHandle();
        return window && window->format().hasAlpha();
    }
    return !surface || surface->hasAlphaChannel();
}

}  // namespace

// A frame's fourth byte is padding that sources fill with anything, 0 included. The copy keeps
// it, and a window surface with alpha would show what lies behind through the picture: the
// alpha is raised to opaque, the colours stay as they are.
void MirrorPainter::makeOpaque(QPainter& painter, const QRect& area, const QImage& picture) {
    if (picture.hasAlphaChannel()) {
        return;
    }
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    const QImage* surface = device && device->devType() == QInternal::Image
                                ? static_cast<const QImage*>(device)
                                : nullptr;
    if (!surfaceKeepsAlpha(painter, surface)) {
        return;
    }
    const bool orAlpha = surface && (surface->format() == QImage::Format_ARGB32_Premultiplied ||
                                     surface->format() == QImage::Format_ARGB32);
    painter.save();
    // Or-ing in the alpha bits is the cheapest pass; the other formats take the composition.
    painter.setCompositionMode(orAlpha ? QPainter::RasterOp_SourceOrDestination
                                       : QPainter::CompositionMode_DestinationOver);
    painter.fillRect(area, QColor(0, 0, 0));
    painter.restore();
}

void MirrorPainter::paint(QPainter& painter, const QRectF& screen, const kavex::TunerStatus& status,
                          bool landscape, const QImage& picture, const QRectF& part,
                          const QString& message) {
    const QRectF rect =
        status.on ? target(screen, kavex::storedFrame(status, landscape), landscape) : QRectF();
    // The screen is black where the picture leaves it: the pixels the picture covers whole are
    // left to it, so that a frame does not write them twice.
    QRect covered;
    if (message.isEmpty() && !picture.isNull() && !rect.isEmpty()) {
        const QRectF visible = placed(rect, part, status.flip != 0).intersected(screen);
        covered = QRect(QPoint(static_cast<int>(std::ceil(visible.left())),
                               static_cast<int>(std::ceil(visible.top()))),
                        QPoint(static_cast<int>(std::floor(visible.right())) - 1,
                               static_cast<int>(std::floor(visible.bottom())) - 1));
    }
    if (covered.isValid()) {
        painter.save();
        painter.setClipRegion(QRegion(screen.toAlignedRect()).subtracted(covered),
                              Qt::IntersectClip);
        painter.fillRect(screen, Qt::black);
        painter.restore();
    } else {
        painter.fillRect(screen, Qt::black);
    }
    if (!status.on) {
        return;
    }
    if (message.isEmpty()) {
        paintPicture(painter, screen, rect, picture, part, status.flip != 0);
        return;
    }
    painter.save();
    painter.setClipRect(screen, Qt::IntersectClip);
    QFont font;
    font.setPixelSize(static_cast<int>(std::clamp<qreal>(screen.height() / 24, 10, 40)));
    painter.setFont(font);
    painter.setPen(QColor(0xd8, 0xdc, 0xe4));
    const QRectF area = rect.intersected(screen);
    painter.drawText(area.width() > 120 && area.height() > 30 ? area : screen,
                     Qt::AlignCenter | Qt::TextWordWrap, message);
    painter.restore();
}

}  // namespace kavex2
