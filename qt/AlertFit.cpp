// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/AlertFit.h"

#include <QFontMetrics>
#include <QStringTokenizer>
#include <algorithm>

namespace kavex::qt {

namespace {

// Word wrap leaves the end of a line empty; a cut paragraph counts on lines this full.
constexpr double LineFill = 0.75;

qsizetype linesOf(QStringView paragraph, const QFontMetrics& metrics, int width) {
    return std::max<qsizetype>(
        1, (metrics.horizontalAdvance(paragraph.toString()) + width - 1) / width);
}

// The longest beginning of the text no wider than room on one line.
qsizetype fittingLength(QStringView text, const QFontMetrics& metrics, double room) {
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(middle).toString()) <= room) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

}  // namespace

int messageRoom(const QRect& available) {
    return std::max(60, available.height() / 2);
}

int textWidth(const QRect& available) {
    return std::clamp(available.width() - 80, 120, 500);
}

QString cutToFit(const QString& text, const QFontMetrics& metrics, int width, int room) {
    width = std::max(1, width);
    const qsizetype most = std::max(2, room / std::max(1, metrics.lineSpacing()));
    // No character is narrower than a pixel: more than this never shows on the lines left.
    const auto showable = [&](qsizetype lines) { return lines * width; };
    qsizetype lines = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        const QStringView paragraph = QStringView(text).mid(start, end - start);
        // A word wider than the alert cannot wrap: it is cut where the line ends.
        qsizetype wordStart = 0;
        for (const QStringView word :
             QStringTokenizer(paragraph.left(showable(most - lines + 1)), u' ')) {
            if (metrics.horizontalAdvance(word.toString()) > width) {
                const qsizetype fits = fittingLength(word, metrics, width * LineFill);
                return text.left(start + wordStart + fits) + Ellipsis;
            }
            wordStart += word.size() + 1;
        }
        const qsizetype needed =
            linesOf(paragraph.left(showable(most - lines + 1)), metrics, width);
        if (lines + needed <= most && (end == text.size() || lines + needed < most)) {
            lines += needed;
            if (end == text.size()) {
                return text;
            }
            start = end + 1;
            continue;
        }
        // This paragraph is cut: as much of it as fills the lines left but one, for the
        // ellipsis.
        const qsizetype left = most - 1 - lines;
        const qsizetype low =
            fittingLength(paragraph.left(showable(left)), metrics, left * width * LineFill);
        QString cut = text.left(start + low);
        if (!cut.isEmpty() && !cut.endsWith(u'\n')) {
            cut += u'\n';
        }
        return cut + Ellipsis;
    }
    return text;
}

QString oneLine(const QString& text, const QFontMetrics& metrics, int width) {
    const qsizetype end = text.indexOf(u'\n');
    // Never more of it than could show on the line: a huge text is not measured whole.
    QString line = text.left(std::min<qsizetype>(end < 0 ? text.size() : end, width));
    if (line.size() < text.size()) {
        line += Ellipsis;
    }
    return metrics.elidedText(line, Qt::ElideRight, width);
}

}  // namespace kavex::qt
