// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include "service/TunerStatus.h"

class QPainter;

namespace kavex2 {

// Paints a captured picture onto the TV's screen area, at the frame of the current orientation,
// with the preview's mapping from device points to that area. Nothing is painted outside it.
class MirrorPainter {
public:
    // picture shows part of the source (fractions of its width and height). message, when not
    // empty, is shown in place of a picture that does not come.
    static void paint(QPainter& painter, const QRectF& screen, const kavex::TunerStatus& status,
                      bool landscape, const QImage& picture, const QRectF& part,
                      const QString& message);
    // Where the picture lies on the screen area; an empty rectangle when the frame has a
    // field that is not a finite number, or no area.
    static QRectF target(const QRectF& screen, const kavex::CGRect& frame, bool landscape);
    // Where part of the source lies when the whole source fills target.
    static QRectF placed(const QRectF& target, const QRectF& part, bool flip);
    // The picture, showing part of the source, scaled into its place in target, flipped left to
    // right on request, cut to the screen area.
    static void paintPicture(QPainter& painter, const QRectF& screen, const QRectF& target,
                             const QImage& picture, const QRectF& part, bool flip);

    // What to ask of the capture: the part of the source that shows on the screen area, on
    // whole device pixels, and how many it covers. A picture made so is copied as it is.
    struct View {
        QRectF part;
        QSize size;
    };
    static View view(const QRectF& screen, const QRectF& target, bool flip, qreal pixelRatio);

private:
    static void makeOpaque(QPainter& painter, const QRect& area, const QImage& picture);
};

}  // namespace kavex2
