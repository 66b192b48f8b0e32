// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/PreviewPainter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "platform/Geometry.h"

namespace kavex2 {

namespace {

// Draws a demonstration TV set with QPainter: the room, the bezel and stand, the screen, a sample
// device picture placed by the tuner status, and a caption beneath. Sizes all come from the canvas
// handed in, and nothing is kept between calls. paint takes the screen from screenRect, maps the
// stored frame onto it with pictureRect, bounds the result and has paintPicture draw it, then
// finishes with paintCaption. screenRect also serves callers that lay their own picture on the
// drawn screen, so it must agree with what paint draws.
const QColor roomColor(0x24, 0x27, 0x2e);
const QColor bezelColor(0x0e, 0x0f, 0x12);
const QColor screenColor(0x05, 0x05, 0x07);
const QColor onColor(0x3c, 0xc8, 0x5a);
const QColor offColor(0xe0, 0x45, 0x3a);

constexpr qreal margin = 16;
constexpr qreal standHeight = 11;

// A fiftieth of the width, held to 4 to 14: a canvas 360 wide gives 7.2, one 800 wide gives 14
// rather than 16. screenRect and paint must use the same value, or the set drawn would not fit the
// room left for it.
qreal bezelWidth(const QSizeF& canvas) {
    return std::clamp<qreal>(canvas.width() / 50, 4, 14);
}

// The coordinate space that frames are given in; turning the device swaps its sides.
QSizeF deviceSize(bool landscape) {
    return landscape ? QSizeF(480, 320) : QSizeF(320, 480);
}

// Text larger than this is off the screen anyway.
constexpr qreal maxFontPixels = 4096;
// Grid lines along each side of the picture, however thin or long it is.
constexpr int maxGridLines = 64;
// How far past the screen, in screen sizes, a picture is drawn as it lies; beyond, only what
// can show is drawn, so no coordinate handed to the painter is huge.
constexpr qreal reach = 4;

// Qt refuses a pixel size of zero or less, hence the lower bound of 1. The upper bound is applied
// before the cast, so a huge size cannot overflow the int. Fractions are cut off: 15.68 becomes
// 15.
QFont captionFont(qreal pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(static_cast<int>(std::clamp<qreal>(pixels, 1, maxFontPixels)));
    font.setBold(bold);
    return font;
}

// A rounded label; returns its right edge.
qreal pill(QPainter& painter, qreal x, qreal centreY, const QString& text, const QColor& fill,
           const QColor& ink) {
    // The label is measured in the painter's current font, so callers set the font first. The pen
    // and brush stay changed afterwards.
    const QFontMetricsF metrics(painter.font());
    const qreal height = metrics.height() + 4;
    const QRectF box(x, centreY - height / 2, metrics.horizontalAdvance(text) + 14, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, height / 2, height / 2);
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter, text);
    return box.right();
}

}  // namespace

QRectF PreviewPainter::screenRect(const QSizeF& canvas) {
    const qreal bezel = bezelWidth(canvas);
    // The lip under the screen is 1.6 bezels thick in paint; one bezel is already counted in the
    // area's height, so only the other 0.6 is added to the stand.
    const qreal below = bezel * 0.6 + standHeight;
    // The least size of 16 by 9 keeps the screen from becoming empty or negative on a tiny canvas,
    // where the set may then reach past the edges.
    const QRectF area(
        margin + bezel, margin + bezel, std::max<qreal>(canvas.width() - 2 * (margin + bezel), 16),
        std::max<qreal>(canvas.height() - 2 * (margin + bezel) - below - captionHeight, 9));
    // The widest 16:9 rectangle that fits: an area of 740 by 360 gives min(740, 640), so a screen
    // of 640 by 360, centred in the area.
    const qreal width = std::min(area.width(), area.height() * 16 / 9);
    const QSizeF size(width, width * 9 / 16);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QRectF PreviewPainter::pictureRect(const QRectF& screen, const kavex::CGRect& frame,
                                   bool landscape) {
    const QSizeF device = deviceSize(landscape);
    // One scale for both axes keeps the device's proportions, and the spare room is split evenly.
    // A landscape device on a 640 by 360 screen gets min(1.333, 1.125), so it covers 540 by 360
    // and starts 50 from the left. The frame is not cut to the screen or checked here; paint does
    // both.
    const qreal scale =
        std::min(screen.width() / device.width(), screen.height() / device.height());
    const QPointF origin = screen.center() - QPointF(device.width(), device.height()) * scale / 2;
    return QRectF(origin.x() + frame.x * scale, origin.y() + frame.y * scale, frame.width * scale,
                  frame.height * scale);
}

void PreviewPainter::paint(QPainter& painter, const QSizeF& canvas,
                           const kavex::TunerStatus& status, bool landscape) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole canvas is filled first because MirrorWindow tells Qt that each paint covers it; an
    // area left out would keep stale pixels.
    painter.fillRect(QRectF(QPointF(0, 0), canvas), roomColor);

    const QRectF screen = screenRect(canvas);
    const qreal bezel = bezelWidth(canvas);
    const QRectF set = screen.adjusted(-bezel, -bezel, bezel, bezel * 1.6);
    painter.setPen(QPen(QColor(0x3a, 0x3d, 0x44), 1));
    painter.setBrush(bezelColor);
    painter.drawRoundedRect(set, bezel * 0.8, bezel * 0.8);
    // Stand and power light.
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezelColor);
    const qreal standWidth = screen.width() / 5;
    // Neck and foot are 6 and 5 high, together the standHeight that screenRect reserves; change
    // them together.
    painter.drawRect(QRectF(set.center().x() - standWidth / 8, set.bottom(), standWidth / 4, 6));
    painter.drawRoundedRect(
        QRectF(set.center().x() - standWidth / 2, set.bottom() + 6, standWidth, 5), 2, 2);
    painter.setBrush(status.on ? onColor : offColor);
    painter.drawEllipse(QPointF(set.right() - bezel * 1.5, set.bottom() - bezel * 0.8), 2, 2);

    painter.fillRect(screen, screenColor);
    if (status.on) {
        const kavex::CGRect& frame = kavex::storedFrame(status, landscape);
        // The clip keeps an oversized picture off the bezel. It needs its own save and restore, as
        // the caption painted later lies outside the screen.
        painter.save();
        painter.setClipRect(screen);
        // A faint outline of the whole device area shows where the picture sits within it.
        const QSizeF device = deviceSize(landscape);
        painter.setPen(QPen(QColor(255, 255, 255, 40), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the one-pixel outline inside the clip when the device area
        // touches the screen's edge.
        painter.drawRect(pictureRect(screen,
                                     {0, 0, static_cast<float>(device.width()),
                                      static_cast<float>(device.height())},
                                     landscape)
                             .adjusted(0.5, 0.5, -0.5, -0.5));
        const QRectF picture = pictureRect(screen, frame, landscape);
        // A frame that is empty, inverted or not a number shows nothing.
        if (std::isfinite(picture.left()) && std::isfinite(picture.top()) &&
            std::isfinite(picture.width()) && std::isfinite(picture.height()) &&
            picture.width() > 0 && picture.height() > 0) {
            const QRectF bounds = screen.adjusted(-reach * screen.width(), -reach * screen.height(),
                                                  reach * screen.width(), reach * screen.height());
            // A screen 640 wide allows x from 2560 left of it to 2560 right of it. A picture
            // reaching further is cut to that, and its contents are laid out in the cut rectangle.
            // One wholly outside becomes empty, which paintPicture ignores.
            paintPicture(painter, bounds.contains(picture) ? picture : picture & bounds,
                         status.flip != 0);
        }
        painter.restore();
    }

    // Drawn whether the output is on or off, and placed from the canvas's foot rather than from
    // the screen.
    paintCaption(painter,
                 QRectF(margin, canvas.height() - captionHeight - margin / 2,
                        canvas.width() - 2 * margin, captionHeight),
                 status, landscape);
    painter.restore();
}

void PreviewPainter::paintPicture(QPainter& painter, const QRectF& picture, bool flip) {
    // Written as a negation so that a size that is not a number is turned away too.
    if (!(picture.width() > 0 && picture.height() > 0)) {
        return;
    }
    painter.save();
    painter.translate(picture.topLeft());
    if (flip) {
        // The order matters: with the shift first, x lands at width - x, so 10 in a picture 100
        // wide goes to 90. Scaling first would put the picture to the left of its place.
        painter.translate(picture.width(), 0);
        painter.scale(-1, 1);
    }
    const qreal w = picture.width();
    const qreal h = picture.height();
    const qreal unit = std::min(w, h);
    // Parts with a least size (the bar, the arrow) stay inside a thin picture.
    painter.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);

    QLinearGradient wallpaper(0, 0, w * 0.3, h);
    wallpaper.setColorAt(0, QColor(0x3d, 0x8b, 0xf0));
    wallpaper.setColorAt(1, QColor(0x6c, 0x3f, 0xc9));
    painter.fillRect(QRectF(0, 0, w, h), wallpaper);

    painter.setPen(QPen(QColor(255, 255, 255, 45), 1));
    // Square cells, an eighth of the short side, unless that makes too many lines; counted, not
    // stepped, so a step too small to move a coordinate cannot keep the loop going.
    const qreal cell = unit / 8;
    // A picture of 320 by 480 has cells of 40, so 8 columns and 12 rows. One of 10 by 2000 has
    // cells of 1.25 and would need 1600 rows; it gets 64, each 31.25 high.
    const qreal columns = std::min<qreal>(std::ceil(w / cell), maxGridLines);
    const qreal rows = std::min<qreal>(std::ceil(h / cell), maxGridLines);
    const qreal columnStep = columns < maxGridLines ? cell : w / columns;
    const qreal rowStep = rows < maxGridLines ? cell : h / rows;
    for (int i = 1; i < columns; ++i) {
        painter.drawLine(QPointF(i * columnStep, 0), QPointF(i * columnStep, h));
    }
    for (int i = 1; i < rows; ++i) {
        painter.drawLine(QPointF(0, i * rowStep), QPointF(w, i * rowStep));
    }

    // Status bar: text on the left tells a flipped picture from a straight one.
    const qreal bar = std::max<qreal>(unit * 0.07, 4);
    painter.fillRect(QRectF(0, 0, w, bar), QColor(0, 0, 0, 110));
    painter.setPen(Qt::white);
    painter.setFont(captionFont(std::max<qreal>(bar * 0.7, 1), true));
    painter.drawText(QRectF(bar * 0.4, 0, w, bar), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Kavex2"));
    painter.setBrush(QColor(0xff, 0xd2, 0x3f));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(w - bar * 1.6, bar * 0.25, bar * 1.1, bar * 0.5), 2, 2);

    painter.setPen(Qt::white);
    painter.setFont(captionFont(std::max<qreal>(unit * 0.17, 1), true));
    painter.drawText(QRectF(0, h * 0.28, w, h * 0.2), Qt::AlignCenter, QStringLiteral("Kavex2"));

    // An arrow to the right.
    const qreal arrowY = h * 0.6;
    const qreal shaft = std::max<qreal>(unit * 0.06, 2);
    QPainterPath arrow;
    // The outline runs from the shaft's upper left corner round the head and back. The head spans
    // 60% to 80% of the width and is 3.6 shafts high; in a flipped picture it points left.
    arrow.moveTo(w * 0.2, arrowY - shaft / 2);
    arrow.lineTo(w * 0.6, arrowY - shaft / 2);
    arrow.lineTo(w * 0.6, arrowY - shaft * 1.8);
    arrow.lineTo(w * 0.8, arrowY);
    arrow.lineTo(w * 0.6, arrowY + shaft * 1.8);
    arrow.lineTo(w * 0.6, arrowY + shaft / 2);
    arrow.lineTo(w * 0.2, arrowY + shaft / 2);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xa8, 0x26));
    painter.drawPath(arrow);

    painter.setBrush(QColor(255, 255, 255, 160));
    painter.drawRoundedRect(QRectF(w * 0.35, h - bar * 0.9, w * 0.3, bar * 0.3), 2, 2);

    painter.setPen(QPen(QColor(255, 255, 255, 150), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    painter.restore();
}

void PreviewPainter::paintCaption(QPainter& painter, const QRectF& area,
                                  const kavex::TunerStatus& status, bool landscape) {
    painter.save();
    // Two rows share the area, centred at a quarter and three quarters of its height.
    const qreal line = area.height() / 2;
    const qreal first = area.top() + line / 2;
    const qreal second = area.top() + line * 1.5;

    painter.setFont(captionFont(12, true));
    qreal x = pill(painter, area.left(), first,
                   status.on ? QStringLiteral("OUTPUT ON") : QStringLiteral("OUTPUT OFF"),
                   status.on ? onColor : offColor, Qt::white);
    const kavex::CGRect& frame = kavex::storedFrame(status, landscape);
    static const char* const policies[] = {"app", "phone", "locked"};
    // Only 0 to 2 may index the table; another value, such as 3, is shown as its number.
    const QString policy = status.orientationPolicy >= 0 && status.orientationPolicy <= 2
                               ? QString::fromLatin1(policies[status.orientationPolicy])
                               : QString::number(status.orientationPolicy);
    painter.setFont(captionFont(12));
    painter.setPen(QColor(0xd8, 0xdc, 0xe4));
    // The text starts 10 past the pill, whose width changes with its label.
    painter.drawText(QRectF(x + 10, first - line / 2, area.right() - x - 10, line),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1 frame %2   \u2022   orientation policy: %3")
                         .arg(landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"),
                              QString::fromStdString(kavex::rectText(frame)), policy));

    const struct {
        const char* name;
        std::int8_t value;
    } flags[] = {{"mirror", status.mirror}, {"video", status.video},     {"trace", status.trace},
                 {"split", status.split},   {"auto", status.autoSwitch}, {"flip", status.flip}};
    painter.setFont(captionFont(11, true));
    x = area.left();
    for (const auto& flag : flags) {
        // Each pill starts 6 after the right edge of the one before, and any value but zero counts
        // as set.
        x = pill(painter, x, second, QString::fromLatin1(flag.name),
                 flag.value ? QColor(0x2f, 0x7d, 0xe1) : QColor(0x3a, 0x3e, 0x47),
                 flag.value ? QColor(Qt::white) : QColor(0x8a, 0x90, 0x9c)) +
            6;
    }
    painter.restore();
}

}  // namespace kavex2
