// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kavex2 {

// Captures an X display with GStreamer (ximagesrc with XShm and XDamage, videoconvert, appsink
// keeping only the newest frame) in a capture process of its own, a new one after each loss, so
// that a display that stops answering never holds the service, and one that goes away takes its
// pipeline with it. The process crops and scales each frame to the view the window asks for and
// publishes it in shared memory, newest only; the main thread takes the newest itself when told
// one is there, so a slow paint drops frames instead of queueing them.
class ScreenCapture : public QObject {
    Q_OBJECT

public:
    // source: an X display name such as ":0" or ":0.1", or portalSource for a desktop portal's
    // PipeWire stream, handed over with setStream(). area: the part of an X screen to capture, or
    // an empty rectangle for the whole screen.
    explicit ScreenCapture(QString source, QRect area = {}, QObject* parent = nullptr);
    ~ScreenCapture() override;

    // False, with a message naming the Debian package, when a GStreamer plugin is missing; the
    // capture then never starts.
    bool available() const { return missing_.isEmpty(); }
    QString missingMessage() const { return missing_; }

    // Starts capturing; when the display cannot be opened or goes away, retries every few
    // seconds.
    void start();

    // A portal's stream: remote, a connection to PipeWire that stays the caller's, and the node
    // of the shared monitor. Captures it at once, and again after each loss while it is set.
    void setStream(int remote, quint32 node);
    // The stream has ended: no capture, and no retry until a new one is set.
    void dropStream();

    static constexpr const char* portalSource = "portal";
    bool isPortal() const { return source_ == QLatin1String(portalSource); }

    const QString& source() const { return source_; }
    // True while the display is open and captured.
    bool live() const { return live_; }
    // The newest frame, or a null image before the first one. Kept when the display goes away.
    const QImage& frame() const { return frame_; }
    // The part of the source the newest frame shows, as fractions of its width and height.
    const QRectF& part() const { return part_; }

    // The part of the source the window shows, and the pixels it covers there: the frames that
    // follow come cropped and scaled to it. An empty size asks for the source as it comes.
    void setView(const QRectF& part, const QSize& size);
    // Where the newest frame lies in the capture's shared memory, for a window that hands it to
    // its display without a copy: the memory's descriptor (open while the capture keeps that
    // memory), an id of each memory's own, the frame's offset and its stride there; a
    // descriptor of -1 for none.
    struct FrameMemory {
        int fd = -1;
        quint64 id = 0;
        std::size_t offset = 0;
        std::uint32_t stride = 0;
    };
    FrameMemory frameMemory() const;
    // When the newest frame was captured, on the monotonic clock, in nanoseconds.
    std::int64_t captureTime() const { return captureTime_; }

    static constexpr int retryMilliseconds = 3000;
    // A display that has not let the capture start by then, or that stopped sending frames (the
    // source sends one each frame period, changed or not), is given up as not answering.
    static constexpr int openBoundMilliseconds = 10000;
    static constexpr int stallBoundMilliseconds = 5000;

    // What the capture process runs: the one description of what is captured and how, and the
    // descriptors its source reads from (none for an X display), handed over at
    // frames::firstSourceFd on.
    struct Pipeline {
        QString description;
        std::vector<int> sourceFds;
    };
    static Pipeline pipeline(const QString& source, const QRect& area);
    // The same for a portal's stream.
    static Pipeline portalPipeline(int remote, quint32 node);

signals:
    void frameArrived();
    // The newest frame is about to go back to the capture, which then writes over it.
    void releasingFrame();
    // live() changed.
    void liveChanged(bool live);

private:
    struct Memory;

    void launch();
    void readChannel();
    bool share(int fd, const char* shape, std::size_t size);
    void takeFrame();
    void sendView();
    void endProcess();
    void lost(const QString& reason);
    void setLive(bool live);

    QString source_;
    QRect area_;
    int remote_ = -1;
    quint32 node_ = 0;
    QString missing_;
    QProcess* process_ = nullptr;
    int channel_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::shared_ptr<Memory> memory_;
    std::uint32_t front_ = 0;
    QImage frame_;
    QRectF part_{0, 0, 1, 1};
    QRectF viewPart_{0, 0, 1, 1};
    QSize viewSize_;
    std::int64_t captureTime_ = 0;
    bool live_ = false;
    QString lastReason_;
    QTimer retryTimer_;
    QTimer openTimer_;
    QTimer stallTimer_;
};

}  // namespace kavex2
