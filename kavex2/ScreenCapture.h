// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>

namespace kavex2 {

// Captures an X display with GStreamer (ximagesrc with XShm and XDamage, videoconvert, appsink
// keeping only the newest frame). The streaming thread only says that a frame is there; the main
// thread pulls the newest one itself, so a slow paint drops frames instead of queueing them.
class ScreenCapture : public QObject {
    Q_OBJECT

public:
    // source: an X display name such as ":0" or ":0.1". area: the part of its screen to capture,
    // or an empty rectangle for the whole screen.
    explicit ScreenCapture(QString source, QRect area = {}, QObject* parent = nullptr);
    ~ScreenCapture() override;

    // False, with a message naming the Debian package, when a GStreamer plugin is missing; the
    // capture then never starts.
    bool available() const { return missing_.isEmpty(); }
    QString missingMessage() const { return missing_; }

    // Starts capturing; when the display cannot be opened or goes away, retries every few
    // seconds.
    void start();

    const QString& source() const { return source_; }
    // True while the display is open and captured.
    bool live() const { return live_; }
    // The newest frame, or a null image before the first one. Kept when the display goes away.
    const QImage& frame() const { return frame_; }
    // When the newest frame was captured, on the monotonic clock, in nanoseconds.
    std::int64_t captureTime() const { return captureTime_; }

    static constexpr int retryMilliseconds = 3000;

    // The display broke its connection under the streaming thread, which is kept where it is.
    void abandon();

signals:
    void frameArrived();
    // live() changed.
    void liveChanged(bool live);

private:
    struct Pipeline;

    void build();
    void pull();
    void pollBus();
    void lost(const QString& reason);
    void setLive(bool live);

    QString source_;
    QRect area_;
    QString missing_;
    std::unique_ptr<Pipeline> pipeline_;
    QImage frame_;
    std::int64_t captureTime_ = 0;
    bool live_ = false;
    QString lastReason_;
    QTimer busTimer_;
    QTimer retryTimer_;
    // Set by the streaming thread when a frame waits; cleared by the main thread as it pulls.
    std::shared_ptr<std::atomic<bool>> pending_;
};

}  // namespace kavex2
