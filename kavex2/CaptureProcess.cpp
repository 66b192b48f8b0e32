// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/CaptureProcess.h"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "kavex2/FrameChannel.h"

namespace kavex2 {

namespace {

using namespace frames;

void say(char tag, const void* payload = nullptr, std::size_t size = 0, int fd = -1) {
    char buffer[512];
    buffer[0] = tag;
    size = std::min(size, sizeof buffer - 1);
    if (size > 0) {
        std::memcpy(buffer + 1, payload, size);
    }
    iovec data{buffer, size + 1};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    while (::sendmsg(channelFd, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Ends at once: the service starts a new capture, and nothing here is worth a clean exit that
// could wait on the display.
[[noreturn]] void fail(const std::string& reason, int status = 1) {
    say(TagError, reason.data(), reason.size());
    ::_exit(status);
}

// Xlib ends the process when the display's connection breaks; say why first.
int onIoError(Display*) {
    fail("the display closed the connection", 3);
}

// Xlib's own handler would end the process without a word.
int onXError(Display* display, XErrorEvent* event) {
    char text[200] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    fail(std::string("the display refused a request: ") + text);
}

// The error the pipeline posted, if any.
std::string postedError(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    std::string reason;
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return reason;
}

struct Memory {
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::uint32_t back = 1;

    Header* header() const { return reinterpret_cast<Header*>(base); }
    std::uint8_t* slot(std::uint32_t index) const {
        return base + headerBytes + index * slotBytes(stride, height);
    }
};

// Used on the streaming thread only.
Memory memory;
GstAppSink* sink = nullptr;

// The service's newest view, from the main thread to the streaming thread.
std::mutex wantedLock;
View wanted;

bool operator==(const Part& a, const Part& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool operator==(const View& a, const View& b) {
    return a.part == b.part && a.width == b.width && a.height == b.height;
}

// A view that can be made: a part with some area inside the source, and a size of at most a 16K
// screen; anything else is the source as it comes.
View usable(View view) {
    const Part& p = view.part;
    const bool inside = p.left >= 0 && p.top >= 0 && p.right <= 1 && p.bottom <= 1 &&
                        p.left < p.right && p.top < p.bottom;
    if (!inside || view.width == 0 || view.height == 0 || view.width > maxSide ||
        view.height > maxSide) {
        return View{};
    }
    return view;
}

// Crops and scales each frame straight into the back slot, as videocrop and a bilinear
// videoscale would, without the copy a scaled buffer of the pipeline's own would cost: the
// picture is the largest part of what the capture process writes. Remade when the view or the
// source's shape changes, on the streaming thread, so that the frame at hand already follows
// the new view.
struct Scaler {
    GstVideoConverter* converter = nullptr;
    GstVideoInfo in{};
    GstVideoInfo out{};
    View view;

    ~Scaler() { reset(); }
    void reset() {
        if (converter) {
            gst_video_converter_free(converter);
            converter = nullptr;
        }
    }
    bool matches(const GstVideoInfo& source, const View& next) const {
        return converter && next == view &&
               GST_VIDEO_INFO_FORMAT(&source) == GST_VIDEO_INFO_FORMAT(&in) &&
               GST_VIDEO_INFO_WIDTH(&source) == GST_VIDEO_INFO_WIDTH(&in) &&
               GST_VIDEO_INFO_HEIGHT(&source) == GST_VIDEO_INFO_HEIGHT(&in);
    }
    bool make(const GstVideoInfo& source, const View& next) {
        reset();
        const int width = GST_VIDEO_INFO_WIDTH(&source);
        const int height = GST_VIDEO_INFO_HEIGHT(&source);
        const Part& part = next.part;
        const int left = std::clamp(static_cast<int>(std::lround(part.left * width)), 0, width - 1);
        const int right =
            std::clamp(static_cast<int>(std::lround(part.right * width)), left + 1, width);
        const int top = std::clamp(static_cast<int>(std::lround(part.top * height)), 0, height - 1);
        const int bottom =
            std::clamp(static_cast<int>(std::lround(part.bottom * height)), top + 1, height);
        // Without a view, the source as it comes.
        const int outWidth = next.width > 0 ? static_cast<int>(next.width) : right - left;
        const int outHeight = next.height > 0 ? static_cast<int>(next.height) : bottom - top;
        in = source;
        if (!gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, static_cast<guint>(outWidth),
                                       static_cast<guint>(outHeight))) {
            return false;
        }
        out.colorimetry = source.colorimetry;
        out.fps_n = source.fps_n;
        out.fps_d = source.fps_d;
        GstStructure* options = gst_structure_new(
            "options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
            GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_RESAMPLER_OPT_MAX_TAPS, G_TYPE_INT, 2,
            GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, left, GST_VIDEO_CONVERTER_OPT_SRC_Y,
            G_TYPE_INT, top, GST_VIDEO_CONVERTER_OPT_SRC_WIDTH, G_TYPE_INT, right - left,
            GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT, bottom - top,
            GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
        // Takes the options.
        converter = gst_video_converter_new(&in, &out, options);
        view = next;
        return converter != nullptr;
    }
};

Scaler scaler;
// The part of the source the scaler's frames show.
Part shownPart;

// New frame memory for frames of this shape, handed to the service.
bool renew(std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
    if (memory.base) {
        ::munmap(memory.base, memory.size);
        memory.base = nullptr;
    }
    const std::size_t size = memoryBytes(stride, height);
    const int fd = ::memfd_create("kavex2-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return false;
    }
    void* base = MAP_FAILED;
    // Sealed, so that the service can rely on its size.
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
        base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (base == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    memory = Memory{static_cast<std::uint8_t*>(base), size, width, height, stride, 1};
    Header* header = new (base) Header{};
    header->middle.store(0);
    const std::uint32_t shape[3] = {width, height, stride};
    say(TagLayout, shape, sizeof shape, fd);
    ::close(fd);
    return true;
}

// On the streaming thread, as the sample arrives: it is scaled into the back slot, which then
// becomes the middle one. Handing it to another thread first would cost a wake-up on a busy
// machine.
GstFlowReturn onSample(GstAppSink*, gpointer) {
    GstSample* sample = gst_app_sink_try_pull_sample(sink, 0);
    if (!sample) {
        return GST_FLOW_OK;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    GstVideoFrame source;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx || GST_VIDEO_INFO_WIDTH(&info) <= 0 ||
        GST_VIDEO_INFO_HEIGHT(&info) <= 0 ||
        static_cast<std::uint32_t>(GST_VIDEO_INFO_WIDTH(&info)) > maxSide ||
        static_cast<std::uint32_t>(GST_VIDEO_INFO_HEIGHT(&info)) > maxSide ||
        !gst_video_frame_map(&source, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    View next;
    {
        const std::lock_guard<std::mutex> hold(wantedLock);
        next = wanted;
    }
    if (!scaler.matches(info, next)) {
        if (!scaler.make(info, next)) {
            gst_video_frame_unmap(&source);
            gst_sample_unref(sample);
            fail("cannot scale the frames");
        }
        shownPart = next.part;
    }
    const auto w = static_cast<std::uint32_t>(GST_VIDEO_INFO_WIDTH(&scaler.out));
    const auto h = static_cast<std::uint32_t>(GST_VIDEO_INFO_HEIGHT(&scaler.out));
    const auto s = static_cast<std::uint32_t>(GST_VIDEO_INFO_PLANE_STRIDE(&scaler.out, 0));
    if ((!memory.base || memory.width != w || memory.height != h || memory.stride != s) &&
        !renew(w, h, s)) {
        gst_video_frame_unmap(&source);
        gst_sample_unref(sample);
        fail("cannot share the frames");
    }
    const std::size_t bytes = static_cast<std::size_t>(s) * h;
    GstBuffer* slot =
        gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), memory.slot(memory.back), bytes,
                                    0, bytes, nullptr, nullptr);
    GstVideoFrame target;
    if (gst_video_frame_map(&target, &scaler.out, slot, GST_MAP_WRITE)) {
        gst_video_converter_frame(scaler.converter, &source, &target);
        gst_video_frame_unmap(&target);
        memory.header()->parts[memory.back] = shownPart;
        memory.header()->captureTime[memory.back] =
            GST_BUFFER_PTS_IS_VALID(buffer)
                ? static_cast<std::int64_t>(gst_element_get_base_time(GST_ELEMENT(sink)) +
                                            GST_BUFFER_PTS(buffer))
                : std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        const std::uint32_t old = memory.header()->middle.exchange(memory.back | fresh);
        memory.back = old & slotMask;
        // One word is enough until the service takes a frame.
        if (!(old & fresh)) {
            say(TagFrame);
        }
    }
    gst_buffer_unref(slot);
    gst_video_frame_unmap(&source);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

gboolean onBus(GstBus*, GstMessage* message, gpointer) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        fail(reason);
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        fail("the capture ended");
    }
    return TRUE;
}

// The service writes only views; the end of the channel means it closed its end.
gboolean onChannel(gint, GIOCondition, gpointer) {
    for (;;) {
        char buffer[64];
        const ssize_t size = ::recv(channelFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (size < 0 && errno == EINTR) {
            continue;
        }
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return G_SOURCE_CONTINUE;
        }
        if (size <= 0) {
            ::_exit(0);
        }
        if (buffer[0] == TagView && static_cast<std::size_t>(size) == 1 + sizeof(View)) {
            View view;
            std::memcpy(&view, buffer + 1, sizeof view);
            const std::lock_guard<std::mutex> hold(wantedLock);
            wanted = usable(view);
        }
    }
}

}  // namespace

void runCaptureProcess(int sourceFds, const char* description) {
    // Nothing of the service's but the channel and the source's descriptors: a listening socket
    // kept here would hold its port after it ends.
    ::close_range(static_cast<unsigned>(firstSourceFd + std::clamp(sourceFds, 0, maxSourceFds)),
                  ~0U, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    XSetIOErrorHandler(onIoError);
    XSetErrorHandler(onXError);

    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        fail(std::string("GStreamer cannot start: ") + (error ? error->message : "unknown error"));
    }
    GstElement* pipeline = gst_parse_launch(description, &error);
    const bool unlinked =
        error && error->domain == GST_PARSE_ERROR && error->code == GST_PARSE_ERROR_LINK;
    if (!pipeline || (error && !unlinked)) {
        fail("cannot build the capture");
    }
    if (error) {
        // Linking asks the source for its size, and it opens the display to answer.
        const std::string posted = postedError(pipeline);
        fail(posted.empty() ? "cannot open the display" : posted);
    }
    GstElement* sinkElement = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    if (!sinkElement || !GST_IS_APP_SINK(sinkElement)) {
        fail("cannot build the capture");
    }
    sink = GST_APP_SINK(sinkElement);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(sink, &callbacks, nullptr, nullptr);

    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_add_watch(bus, onBus, nullptr);
    g_unix_fd_add(channelFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onChannel,
                  nullptr);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        const std::string posted = postedError(pipeline);
        fail(posted.empty() ? "the capture did not start" : posted);
    }
    say(TagPlaying);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    ::_exit(0);
}

}  // namespace kavex2
