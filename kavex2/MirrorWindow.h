// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace kavex2 {

class ScreenCapture;
class ServiceState;

// The TV window while mirroring: the captured picture at the frame in force. As a preview it
// keeps the TV drawing around the picture; on a TV screen (tv) the whole window is the screen.
// Without a capture (a plugin is missing) it shows the demo picture.
class MirrorWindow : public QWidget {
    Q_OBJECT

public:
    MirrorWindow(const ServiceState& state, const ScreenCapture* capture, bool tv, bool verbose,
                 QWidget* parent = nullptr);

    // A new captured frame: repaints only where the picture lies.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF screen() const;
    void measure();

    const ServiceState& state_;
    const ScreenCapture* capture_;
    bool tv_;
    bool verbose_;
    std::int64_t lastPainted_ = 0;
    std::vector<double> latencies_;
    QElapsedTimer reportTimer_;
};

}  // namespace kavex2
