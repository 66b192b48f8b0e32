// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/TextFit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <climits>

#include "qt/TitleButton.h"

namespace kavex::qt {

namespace {

constexpr char OwnFontProperty[] = "_kavex_ownFont";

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

}  // namespace

QFont ownFont(const QWidget& widget) {
    const QVariant own = widget.property(OwnFontProperty);
    if (own.isValid()) {
        return own.value<QFont>();
    }
    const_cast<QWidget&>(widget).setProperty(OwnFontProperty, widget.font());
    return widget.font();
}

bool textFits(const QFont& font, const QString& text, QSize box, bool wrap) {
    const QFontMetrics metrics(font);
    if (!wrap) {
        const QRect bounds = metrics.boundingRect(QRect(0, 0, INT_MAX / 4, INT_MAX / 4), 0, text);
        return bounds.width() <= box.width() && bounds.height() <= box.height();
    }
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, box.width(), INT_MAX / 4), Qt::TextWordWrap, text);
    return bounds.width() <= box.width() && bounds.height() <= box.height();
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
    setFontIfChanged(label, fittingFont(base, {{label.text(), box}}, label.wordWrap()));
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
