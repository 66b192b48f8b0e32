// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QPainter;

namespace kavex2 {

class ScreenCapture;
class ServiceState;

// The TV window while mirroring: the captured picture at the frame in force. As a preview it
// keeps the TV drawing around the picture; on a TV screen (tv) the whole window is the screen.
// Without a capture (a plugin is missing, no display, the desktop refused) it shows the demo
// picture, with the reason written over it.
class MirrorWindow : public QWidget {
    Q_OBJECT

public:
    MirrorWindow(const ServiceState& state, const ScreenCapture* capture, bool tv,
                 QWidget* parent = nullptr);

    // A new captured frame: repaints only where the picture lies.
    void pictureChanged();
    // Why the demo picture is shown instead of a capture, written over it; empty for none.
    void setNotice(const QString& notice);
    const QString& notice() const { return notice_; }
    static constexpr QRgb noticeBackground = 0xff101216;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF screen() const;
    void paintNotice(QPainter& painter) const;
    void measure();

    const ServiceState& state_;
    const ScreenCapture* capture_;
    QString notice_;
    bool tv_;
    std::int64_t lastPainted_ = 0;
    std::vector<double> latencies_;
    QElapsedTimer reportTimer_;
};

}  // namespace kavex2
