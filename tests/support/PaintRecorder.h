// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kavex::test {

// Paints of the widgets it watches, with the text a label had at each.
class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* label = qobject_cast<QLabel*>(watched);
            painted.push_back({watched, label != nullptr ? label->text() : QString()});
        }
        return false;
    }
    std::size_t count(const QObject* object) const {
        return static_cast<std::size_t>(
            std::count_if(painted.begin(), painted.end(),
                          [object](const auto& paint) { return paint.first == object; }));
    }
    std::vector<std::pair<QObject*, QString>> painted;
};

// The display frames the widget's screen shows in this many milliseconds, at 60 Hz where the
// screen does not say.
inline std::size_t displayFrames(const QWidget& widget, qint64 milliseconds) {
    const qreal screenRate = widget.screen()->refreshRate();
    const qreal rate = screenRate >= 1 ? screenRate : 60;
    return static_cast<std::size_t>(static_cast<qreal>(milliseconds) * rate / 1000);
}

}  // namespace kavex::test
