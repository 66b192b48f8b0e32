// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/TextFit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringTokenizer>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "qt/TitleButton.h"

namespace kavex::qt {

namespace {

QFont withPixelSize(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

void setFontIfChanged(QWidget& widget, const QFont& font) {
    // A new font lays the widget out again; the same one is left alone.
    if (widget.font() != font) {
        widget.setFont(font);
    }
}

// What the fitting measures of a font, kept for the few fonts in use (main thread only, as every
// widget): asking Qt again costs more than the rest of a fit, which runs at every step of a drag.
struct Measures {
    QFont font;
    QFontMetricsF exact;
    int height = 0;
    // The advances of the plain Latin characters, -1 until measured.
    std::array<qreal, 128> advances{};
};

// Valid until the next call.
Measures& measuresOf(const QFont& font) {
    // Never destroyed: a font that goes after the application's font database may crash.
    static auto* known = new std::vector<Measures>;
    auto it = std::find_if(known->begin(), known->end(),
                           [&](const Measures& m) { return m.font == font; });
    if (it == known->end()) {
        if (known->size() >= 8) {
            known->erase(known->begin());
        }
        known->push_back({font, QFontMetricsF(font), QFontMetrics(font).height(), {}});
        it = known->end() - 1;
        it->advances.fill(-1);
    }
    return *it;
}

// The sum of the text's characters' own advances: Qt's shaped width less the tightening of pairs,
// which shaping only ever does a little. Shaping a text costs about ten times as much.
qreal charAdvances(QStringView text, Measures& measures) {
    qreal width = 0;
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            qreal& advance = measures.advances[c.unicode()];
            if (advance < 0) {
                advance = measures.exact.horizontalAdvance(c);
            }
            width += advance;
        } else {
            width += measures.exact.horizontalAdvance(c);
        }
    }
    return width;
}

// Room for Qt's rounding up and for a pair it widens.
qreal slackOf(QStringView text) {
    return 1.5 + static_cast<qreal>(text.size()) / 32;
}

// Whether the text on one line is no wider than width: decided from the characters' advances
// where that is clear, measured by Qt where it is close.
bool narrowerThan(QStringView text, Measures& measures, int width) {
    const qreal estimate = charAdvances(text, measures);
    if (estimate + slackOf(text) <= width) {
        return true;
    }
    if (estimate - slackOf(text) > width) {
        return false;
    }
    return QFontMetrics(measures.font)
               .boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, text.toString())
               .width() <= width;
}

}  // namespace

QFont ownFont(const QWidget& widget) {
    // Kept by the widget's address rather than as a property: looking a property up by its name
    // costs microseconds, and a label is fitted at every step of a drag. Never destroyed, as the
    // fonts above; an entry goes with its widget.
    static auto* own = new std::unordered_map<const QWidget*, QFont>;
    if (const auto it = own->find(&widget); it != own->end()) {
        return it->second;
    }
    own->emplace(&widget, widget.font());
    QObject::connect(&widget, &QObject::destroyed, [key = &widget] { own->erase(key); });
    return widget.font();
}

bool textFits(const QFont& font, const QString& text, QSize box, bool wrap) {
    Measures& measures = measuresOf(font);
    if (measures.height > box.height()) {
        return false;
    }
    if (narrowerThan(text, measures, box.width())) {
        return true;
    }
    if (!wrap) {
        return false;
    }
    // Lines filled word by word, breaking only at spaces, each word and space at the most Qt may
    // make of it: Qt breaks at least there, so what fits here fits as Qt draws it.
    const QFontMetrics metrics(font);
    const int width = box.width();
    const int space = metrics.horizontalAdvance(QLatin1Char(' ')) + 1;
    int lines = 1;
    int used = -1;
    for (const QStringView word : QStringTokenizer(text, u' ')) {
        const int advance =
            static_cast<int>(std::ceil(charAdvances(word, measures) + slackOf(word)));
        if (advance > width) {
            return false;
        }
        if (used >= 0 && used + space + advance <= width) {
            used += space + advance;
        } else {
            lines += used >= 0 ? 1 : 0;
            used = advance;
        }
    }
    // Qt rounds each line's height up: a pixel more a line than the spacing at most.
    return lines * (metrics.lineSpacing() + 1) <= box.height();
}

QFont fittingFont(const QFont& base, const std::vector<std::pair<QString, QSize>>& texts,
                  bool wrap) {
    const auto allFit = [&](const QFont& font) {
        return std::all_of(texts.begin(), texts.end(), [&](const auto& text) {
            return textFits(font, text.first, text.second, wrap);
        });
    };
    if (allFit(base)) {
        return base;
    }
    // Pixel sizes from just under the own size down to the smallest that reads.
    int high = QFontInfo(base).pixelSize() - 1;
    int low = SmallestTextPixels;
    if (high < low) {
        return base;
    }
    if (!allFit(withPixelSize(base, low))) {
        return withPixelSize(base, low);
    }
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (allFit(withPixelSize(base, middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return withPixelSize(base, low);
}

void fitLabelText(QLabel& label) {
    const QSize box = label.contentsRect().size();
    if (box.isEmpty()) {
        return;
    }
    const QFont base = ownFont(label);
    const QString text = label.text();
    // The own font where it fits; else the present one while it still does, so that a text
    // that changes with every step of a drag is measured once or twice, not searched.
    if (textFits(base, text, box, label.wordWrap())) {
        setFontIfChanged(label, base);
        return;
    }
    if (label.font() != base && textFits(label.font(), text, box, label.wordWrap())) {
        return;
    }
    setFontIfChanged(label, fittingFont(base, {{text, box}}, label.wordWrap()));
}

void fitButtonTitles(const std::vector<QPushButton*>& buttons) {
    if (buttons.empty()) {
        return;
    }
    const QFont base = ownFont(*buttons.front());
    std::vector<std::pair<QString, QSize>> titles;
    for (QPushButton* button : buttons) {
        // A title in force has a dot before it. The dot is measured at the own font, where it is
        // widest.
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        QSize room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
        if (qobject_cast<TitleButton*>(button) != nullptr) {
            room.rwidth() -= TitleButton::markWidth(QFontMetrics(base));
        }
        titles.emplace_back(button->text(), room);
    }
    const QFont font = fittingFont(base, titles, false);
    for (QPushButton* button : buttons) {
        ownFont(*button);
        setFontIfChanged(*button, font);
    }
}

}  // namespace kavex::qt
