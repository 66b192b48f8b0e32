// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace kavex2 {

class ScreenCapture;
class ServiceState;
class XFramePresenter;

// The TV window: the captured picture at the frame in force, or without a capture the demo
// picture. As a preview it keeps the TV drawing around the picture; on a TV screen (tv) the
// whole window is the screen. When a capture cannot run (a plugin is missing, no display, the
// desktop refused) the reason is written over the demo picture.
class MirrorWindow : public QWidget {
    Q_OBJECT

public:
    MirrorWindow(const ServiceState& state, ScreenCapture* capture, bool tv,
                 QWidget* parent = nullptr);
    ~MirrorWindow() override;
    // The live preview of the demo picture, without a capture.
    static std::unique_ptr<MirrorWindow> preview(const ServiceState& state);

    // A new captured frame: repaints only where the picture lies.
    void pictureChanged();
    // Why the demo picture is shown instead of a capture, written over it; empty for none.
    void setNotice(const QString& notice);
    const QString& notice() const { return notice_; }
    static constexpr QRgb noticeBackground = 0xff101216;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF screen() const;
    bool putFrame(const QRectF& target);
    void paintNotice(QPainter& painter) const;
    void measure();

    const ServiceState& state_;
    ScreenCapture* capture_;
    QString notice_;
    bool tv_;
    std::int64_t lastPainted_ = 0;
    std::vector<double> latencies_;
    QElapsedTimer reportTimer_;
    std::unique_ptr<XFramePresenter> presenter_;
    bool presenterTried_ = false;
};

}  // namespace kavex2
