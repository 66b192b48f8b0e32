// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include "service/TunerStatus.h"

class QPainter;

namespace kavex2 {

// Paints a captured picture onto the TV's screen area, at the frame of the current orientation,
// with the preview's mapping from device points to that area. Nothing is painted outside it.
class MirrorPainter {
public:
    // message, when not empty, is shown in place of a picture that does not come.
    static void paint(QPainter& painter, const QRectF& screen, const kavex::TunerStatus& status,
                      bool landscape, const QImage& picture, const QString& message);
    // Where the picture lies on the screen area; an empty rectangle when the frame has a
    // field that is not a finite number, or no area.
    static QRectF target(const QRectF& screen, const kavex::CGRect& frame, bool landscape);
    // The picture scaled into target, flipped left to right on request, cut to the screen area.
    static void paintPicture(QPainter& painter, const QRectF& screen, const QRectF& target,
                             const QImage& picture, bool flip);

private:
    static void makeOpaque(QPainter& painter, const QRect& area, const QImage& picture);
};

}  // namespace kavex2
