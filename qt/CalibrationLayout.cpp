// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/CalibrationLayout.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "qt/QtViews.h"
#include "qt/SizeViewWidget.h"
#include "qt/TextFit.h"

namespace kavex::qt {

namespace {

constexpr int Margin = 6;
constexpr int Gap = 4;
// Done as the layout has it where there is room; never smaller than its own title needs.
constexpr int DoneWidth = 100;
constexpr int DoneHeight = 40;
// The readout keeps room for a frame with long numbers, so that a drag does not move it.
const QString LongestReadout = QStringLiteral("{{-1234.5678, -1234.5678}, {1234.5678, 1234.5678}}");
// The circle shown smaller than this no longer serves as a reference.
constexpr double SmallestScale = 0.3;

struct Placement {
    double scale = 1;
    QRect instructions, readout, done;
};

QSize doneSize(const QPushButton& done, const QSize& room) {
    const QSize least = done.minimumSizeHint().expandedTo(done.sizeHint());
    return QSize(std::min(DoneWidth, room.width()), std::min(DoneHeight, room.height()))
        .expandedTo(least);
}

// The readout's height for two lines of long numbers in this width, at most three lines.
int readoutHeight(const QLabel& readout, int width) {
    const QFontMetrics metrics(ownFont(readout));
    const int needed =
        metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, LongestReadout)
            .height();
    return std::clamp(needed, metrics.lineSpacing(), 3 * metrics.lineSpacing());
}

// Whether the instruction reads whole in this box, at its own font or a smaller one.
bool instructionsFit(const QLabel& instructions, const QRect& box) {
    if (box.width() <= 0 || box.height() <= 0) {
        return false;
    }
    const QFont font =
        fittingFont(ownFont(instructions), {{instructions.text(), box.size()}}, true);
    return textFits(font, instructions.text(), box.size(), true);
}

// Texts and Done in a column right of the circle.
bool besideCircle(const QSize& view, const QLabel& instructions, const QLabel& readout,
                  const QPushButton& done, double scale, Placement& out) {
    const int left = static_cast<int>(std::ceil(SizeViewWidget::CircleRoom.width() * scale));
    const int width = view.width() - left - Margin;
    if (width < 60 || SizeViewWidget::CircleRoom.height() * scale > view.height()) {
        return false;
    }
    const QSize button = doneSize(done, QSize(width, view.height()));
    if (button.width() > width) {
        return false;
    }
    const int readoutTall = readoutHeight(readout, width);
    const int bottom = view.height() - Margin - button.height() - Gap;
    const QRect text(left, Margin, width, bottom - readoutTall - Gap - Margin);
    if (!instructionsFit(instructions, text)) {
        return false;
    }
    out.scale = scale;
    out.instructions = text;
    out.readout = QRect(left, text.bottom() + 1 + Gap, width, readoutTall);
    out.done =
        QRect(QPoint(left + (width - button.width()) / 2, view.height() - Margin - button.height()),
              button);
    return true;
}

// Texts under the circle, Done at the foot of the view.
bool underCircle(const QSize& view, const QLabel& instructions, const QLabel& readout,
                 const QPushButton& done, double scale, Placement& out) {
    const int top = static_cast<int>(std::ceil(SizeViewWidget::CircleRoom.height() * scale));
    const int width = view.width() - 2 * Margin;
    if (SizeViewWidget::CircleRoom.width() * scale > view.width() || width <= 0) {
        return false;
    }
    const QSize button = doneSize(done, QSize(width, view.height()));
    const int readoutTall = readoutHeight(readout, width);
    const int bottom = view.height() - Margin - button.height() - Gap;
    const QRect text(Margin, top, width, bottom - readoutTall - Gap - top);
    if (!instructionsFit(instructions, text)) {
        return false;
    }
    out.scale = scale;
    out.instructions = text;
    out.readout = QRect(Margin, text.bottom() + 1 + Gap, width, readoutTall);
    out.done =
        QRect(QPoint((view.width() - button.width()) / 2, view.height() - Margin - button.height()),
              button);
    return true;
}

}  // namespace

void layOutCalibrationView(SizeViewWidget& view, QLabel& instructions, QLabel& readout,
                           QPushButton& done) {
    const QSize size = view.size();
    const bool wide = size.width() > size.height();
    Placement placement;
    bool placed = false;
    // The largest circle at which everything fits; the shape of the view decides first.
    for (int step = 0; !placed; ++step) {
        const double scale = std::max(SmallestScale, 1.0 - 0.05 * step);
        placed = wide ? besideCircle(size, instructions, readout, done, scale, placement) ||
                            underCircle(size, instructions, readout, done, scale, placement)
                      : underCircle(size, instructions, readout, done, scale, placement) ||
                            besideCircle(size, instructions, readout, done, scale, placement);
        if (!placed && scale <= SmallestScale) {
            // Smaller than any screen the panel is made for: the texts take what is left.
            const int top = static_cast<int>(SizeViewWidget::CircleRoom.height() * scale);
            const QSize button = doneSize(done, size);
            placement.scale = scale;
            placement.done = QRect(QPoint((size.width() - button.width()) / 2,
                                          size.height() - Margin - button.height()),
                                   button);
            const int readoutTall = readoutHeight(readout, size.width() - 2 * Margin);
            placement.readout = QRect(Margin, placement.done.top() - Gap - readoutTall,
                                      size.width() - 2 * Margin, readoutTall);
            placement.instructions = QRect(Margin, top, size.width() - 2 * Margin,
                                           std::max(0, placement.readout.top() - Gap - top));
            placed = true;
        }
    }
    view.setScale(placement.scale);
    done.setGeometry(placement.done);
    instructions.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    readout.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    readout.setWordWrap(true);
    instructions.setGeometry(placement.instructions);
    fitLabelText(instructions);
    // The readout follows the instruction's last line, wherever its font put it.
    const QRect box = placement.instructions;
    const int textHeight =
        QFontMetrics(instructions.font())
            .boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap, instructions.text())
            .height();
    instructions.setGeometry(box.x(), box.y(), box.width(), std::min(box.height(), textHeight));
    const int above =
        std::min(0, instructions.geometry().bottom() + 1 + Gap - placement.readout.top());
    placeLabel(readout, placement.readout.translated(0, above));
    fitLabelText(readout);
    instructions.raise();
    readout.raise();
}

}  // namespace kavex::qt
