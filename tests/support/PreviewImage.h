// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>

#include "kavex2/PreviewPainter.h"

namespace kavex2::test {

// The preview as the window paints it, on an image of that size.
inline QImage renderPreview(const QSize& size, const kavex::TunerStatus& status, bool landscape) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PreviewPainter::paint(painter, QSizeF(size), status, landscape);
    return image;
}

}  // namespace kavex2::test
