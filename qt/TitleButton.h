// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QPushButton>
#include <optional>

namespace kavex::qt {

// A push button whose title colour changes without a new palette. Setting a palette costs
// several microseconds (Qt copies, resolves and propagates it whole) and one refresh may recolour
// ten buttons; here the colour goes into the style option when the button paints.
class TitleButton : public QPushButton {
    Q_OBJECT
public:
    explicit TitleButton(QWidget* parent = nullptr);

    // The title's colour while enabled, focused or not; disabled keeps the palette's.
    void setTitleColor(const QColor& color);
    QColor titleColor() const;
    // The title is green: the state this button selects is in force. Screen readers read it
    // as the checked state; a press still only sends the command.
    bool inForce() const;
    // How far the mark of a title in force reaches out before the title, in this font.
    static int markWidth(const QFontMetrics& metrics);

signals:
    // The title turned green or away from green; screen readers are told at the same time.
    void inForceChanged(bool inForce);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> titleColor_;
};

}  // namespace kavex::qt
