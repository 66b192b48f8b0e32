// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRectF>

#include "service/TunerStatus.h"

class QPainter;

namespace kavex2 {

// Draws the "TV": a 16:9 screen in its bezel, the mirrored phone picture placed at the frame in
// force, and a caption with the service's state. Device points (320x480 in portrait, 480x320 in
// landscape) are fitted into the screen, centred, keeping their shape.
class PreviewPainter {
public:
    static constexpr int captionHeight = 56;

    // The screen inside the bezel, for a canvas of this size.
    static QRectF screenRect(const QSizeF& canvas);
    // Where a frame lies on that screen.
    static QRectF pictureRect(const QRectF& screen, const kavex::CGRect& frame, bool landscape);

    static void paint(QPainter& painter, const QSizeF& canvas, const kavex::TunerStatus& status,
                      bool landscape);

private:
    static void paintPicture(QPainter& painter, const QRectF& picture, bool flip);
    static void paintCaption(QPainter& painter, const QRectF& area,
                             const kavex::TunerStatus& status, bool landscape);
};

}  // namespace kavex2
