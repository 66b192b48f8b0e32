// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/ScreenCapture.h"

#include <QThread>

#include <X11/Xlib.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace kavex2 {

namespace {

// Which Debian package brings each element.
const struct {
    const char* element;
    const char* package;
} elements[] = {{"ximagesrc", "gstreamer1.0-plugins-good"},
                {"videoconvert", "gstreamer1.0-plugins-base"},
                {"appsink", "gstreamer1.0-plugins-base"}};

std::atomic<ScreenCapture*> lossReceiver{nullptr};
XIOErrorHandler previousIoHandler = nullptr;
Qt::HANDLE mainThread = nullptr;

// Xlib ends the process when a connection breaks and the handler returns. The capture's
// connection lives in the streaming thread: tell the main thread, then keep that thread here for
// good, so that the service goes on. A broken connection of the main thread (the window's own
// display) still ends the process as before.
int onIoError(Display* display) {
    if (QThread::currentThreadId() == mainThread && previousIoHandler) {
        return previousIoHandler(display);
    }
    if (ScreenCapture* capture = lossReceiver.load()) {
        QMetaObject::invokeMethod(
            capture, [capture] { capture->abandon(); }, Qt::QueuedConnection);
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

QString missingPlugins() {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString message =
            QStringLiteral(
                "GStreamer cannot start (%1): install the Debian package "
                "libgstreamer1.0-0")
                .arg(QString::fromUtf8(error ? error->message : "unknown error"));
        g_clear_error(&error);
        return message;
    }
    for (const auto& [element, package] : elements) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (!factory) {
            return QStringLiteral(
                       "the GStreamer plugin '%1' is missing: install the Debian package %2")
                .arg(QLatin1String(element), QLatin1String(package));
        }
        gst_object_unref(factory);
    }
    return {};
}

}  // namespace

struct ScreenCapture::Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr;
    GstBus* bus = nullptr;

    ~Pipeline() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(bus);
            gst_object_unref(sink);
            gst_object_unref(pipeline);
        }
    }
};

ScreenCapture::ScreenCapture(QString source, QRect area, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      area_(area),
      missing_(missingPlugins()),
      pending_(std::make_shared<std::atomic<bool>>(false)) {
    busTimer_.setInterval(200);
    connect(&busTimer_, &QTimer::timeout, this, &ScreenCapture::pollBus);
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(retryMilliseconds);
    connect(&retryTimer_, &QTimer::timeout, this, &ScreenCapture::build);
}

ScreenCapture::~ScreenCapture() {
    ScreenCapture* self = this;
    lossReceiver.compare_exchange_strong(self, nullptr);
}

void ScreenCapture::start() {
    if (!available()) {
        return;
    }
    if (!mainThread) {
        mainThread = QThread::currentThreadId();
        previousIoHandler = XSetIOErrorHandler(onIoError);
    }
    lossReceiver.store(this);
    build();
}

void ScreenCapture::build() {
    pipeline_.reset();
    // The source learns its display before it is linked: linking asks it for its size, and it
    // opens a display to answer.
    GstElement* source = gst_element_factory_make("ximagesrc", "source");
    GstElement* rate = gst_element_factory_make("capsfilter", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", "sink");
    GstElement* pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    if (!source || !rate || !convert || !format || !sink || !pipeline) {
        for (GstElement* element : {source, rate, convert, format, sink, pipeline}) {
            if (element) {
                gst_object_unref(gst_object_ref_sink(element));
            }
        }
        lost(QStringLiteral("cannot build the capture"));
        return;
    }
    g_object_set(source, "display-name", source_.toLocal8Bit().constData(), "use-damage", TRUE,
                 "show-pointer", FALSE, nullptr);
    if (!area_.isEmpty()) {
        g_object_set(source, "startx", static_cast<guint>(area_.left()), "starty",
                     static_cast<guint>(area_.top()), "endx", static_cast<guint>(area_.right()),
                     "endy", static_cast<guint>(area_.bottom()), nullptr);
    }
    GstCaps* rateCaps = gst_caps_from_string("video/x-raw,framerate=30/1");
    GstCaps* formatCaps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(rate, "caps", rateCaps, nullptr);
    g_object_set(format, "caps", formatCaps, nullptr);
    gst_caps_unref(rateCaps);
    gst_caps_unref(formatCaps);
    g_object_set(sink, "max-buffers", 1U, "drop", TRUE, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, rate, convert, format, sink, nullptr);
    auto built = std::make_unique<Pipeline>();
    built->pipeline = pipeline;
    built->sink = GST_ELEMENT(gst_object_ref(sink));
    built->bus = gst_element_get_bus(pipeline);
    if (!gst_element_link_many(source, rate, convert, format, sink, nullptr)) {
        pipeline_ = std::move(built);
        pollBus();
        if (pipeline_) {
            lost(QStringLiteral("cannot open the display"));
        }
        return;
    }

    GstAppSinkCallbacks callbacks{};
    // Runs on the streaming thread: only a flag and, when none is pending, one queued call.
    callbacks.new_sample = [](GstAppSink*, gpointer data) {
        auto* capture = static_cast<ScreenCapture*>(data);
        if (!capture->pending_->exchange(true)) {
            QMetaObject::invokeMethod(capture, &ScreenCapture::pull, Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(built->sink), &callbacks, this, nullptr);
    pipeline_ = std::move(built);
    pending_->store(false);
    busTimer_.start();
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        pollBus();
        if (pipeline_) {
            lost(QStringLiteral("the capture did not start"));
        }
        return;
    }
    setLive(true);
}

void ScreenCapture::pull() {
    pending_->store(false);
    if (!pipeline_) {
        return;
    }
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline_->sink), 0);
    if (!sample) {
        return;
    }
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    auto* map = new GstMapInfo;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_buffer_map(buffer, map, GST_MAP_READ)) {
        delete map;
        gst_sample_unref(sample);
        return;
    }
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    if (width <= 0 || height <= 0 || map->size < static_cast<gsize>(stride) * height) {
        gst_buffer_unmap(buffer, map);
        delete map;
        gst_sample_unref(sample);
        return;
    }
    captureTime_ = GST_BUFFER_PTS_IS_VALID(buffer)
                       ? static_cast<std::int64_t>(gst_element_get_base_time(pipeline_->pipeline) +
                                                   GST_BUFFER_PTS(buffer))
                       : std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    // The image paints straight from the captured buffer, which it holds until the next frame.
    struct Held {
        GstSample* sample;
        GstBuffer* buffer;
        GstMapInfo* map;
    };
    frame_ = QImage(
        map->data, width, height, stride, QImage::Format_RGB32,
        [](void* data) {
            auto* held = static_cast<Held*>(data);
            gst_buffer_unmap(held->buffer, held->map);
            delete held->map;
            gst_sample_unref(held->sample);
            delete held;
        },
        new Held{sample, buffer, map});
    emit frameArrived();
}

void ScreenCapture::pollBus() {
    while (pipeline_) {
        GstMessage* message = gst_bus_pop_filtered(
            pipeline_->bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message) {
            return;
        }
        QString reason = QStringLiteral("the capture ended");
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            reason = QString::fromUtf8(error ? error->message : "unknown error");
            g_clear_error(&error);
        }
        gst_message_unref(message);
        lost(reason);
    }
}

void ScreenCapture::abandon() {
    // Its streaming thread never comes back, so stopping the pipeline would wait for good.
    static_cast<void>(pipeline_.release());
    lost(QStringLiteral("the display closed the connection"));
}

void ScreenCapture::lost(const QString& reason) {
    pipeline_.reset();
    busTimer_.stop();
    setLive(false);
    if (reason != lastReason_) {
        lastReason_ = reason;
        std::fprintf(stderr, "kavex2-service: no picture from %s (%s); trying again every %d s\n",
                     qUtf8Printable(source_), qUtf8Printable(reason), retryMilliseconds / 1000);
    }
    retryTimer_.start();
}

void ScreenCapture::setLive(bool live) {
    if (live) {
        lastReason_.clear();
    }
    if (live_ != live) {
        live_ = live;
        emit liveChanged(live);
    }
}

}  // namespace kavex2
