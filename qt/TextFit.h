// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace kavex::qt {

// Below this a title no longer reads; a box that small shows it cut rather than smaller.
constexpr int SmallestTextPixels = 6;

// The font the widget had before it was first fitted.
QFont ownFont(const QWidget& widget);

// Whether the text in this font lies within a box of this size: on one line, or where wrap is
// allowed, broken at spaces.
bool textFits(const QFont& font, const QString& text, QSize box, bool wrap);

// The largest of base and the smaller sizes of it at which every text fits its box.
QFont fittingFont(const QFont& base, const std::vector<std::pair<QString, QSize>>& texts,
                  bool wrap);

// The label keeps its own font where its whole text fits within it, else takes a smaller one.
void fitLabelText(QLabel& label);

// One font for all these buttons: the largest at which every title fits its button.
void fitButtonTitles(const std::vector<QPushButton*>& buttons);

}  // namespace kavex::qt
