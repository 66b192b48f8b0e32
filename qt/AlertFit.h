// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QString>

class QFontMetrics;

namespace kavex::qt {

// The ellipsis that ends a text cut to fit.
inline constexpr QChar Ellipsis{0x2026};

// How tall an alert's message may be on a screen with this available area: the rest is the
// title's, the buttons' and the frame's.
int messageRoom(const QRect& available);

// How wide an alert's texts may be on such a screen.
int textWidth(const QRect& available);

// The text where it fits in room when wrapped at width; else as much of its beginning as fits,
// then an ellipsis. It reads no more of the text than a screenful, so that a huge text costs no
// more than a short one.
QString cutToFit(const QString& text, const QFontMetrics& metrics, int width, int room);

// A title or button text on one line of at most width: its first line, cut with an ellipsis
// where it is longer.
QString oneLine(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace kavex::qt
