// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/XFramePresenter.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>

namespace kavex2 {

namespace {

// Shows frames held in shared memory on an X window by letting the X server read that memory
// itself. create() asks the server about the extension, the window's visual and its depth, and
// builds a presenter only when all of them fit. put() attaches a memory whose id differs from the
// attached one, sends the image and then a small request with a reply, whose sequence number stays
// in pending_. finish() waits for that reply, and runs before each detach and each new image, so
// at most one image is outstanding.
template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// Whether the server lays out a pixel of this visual as a frame's BGRx: 32 bits, blue in the
// lowest byte, no alpha.
bool takesBgrx(xcb_connection_t* connection, xcb_visualid_t visual, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Depth 24 rules out visuals with an alpha channel, and the byte order is what makes the mask
    // 0x0000ff below mean the lowest byte in memory.
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    bool packed = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        // Depth 24 alone does not settle the pixel size, as a server may store it in 24 bits; a
        // depth missing from the list leaves packed false.
        if (formats.data->depth == depth) {
            packed = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
        }
    }
    if (!packed) {
        return false;
    }
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t* type = visuals.data;
                if (type->visual_id == visual) {
                    return depths.data->depth == depth &&
                           type->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           type->red_mask == 0xff0000 && type->green_mask == 0x00ff00 &&
                           type->blue_mask == 0x0000ff;
                }
            }
        }
    }
    return false;
}

// Descriptors go only over a local socket; xcb would close a TCP connection that tried.
bool local(xcb_connection_t* connection) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return ::getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address),
                         &size) == 0 &&
           address.ss_family == AF_UNIX;
}

}  // namespace

std::unique_ptr<XFramePresenter> XFramePresenter::create(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // The window handle is checked before winId(), which would create a native window for a widget
    // without one.
    if (!connection || !window || !window->windowHandle() || !local(connection)) {
        return nullptr;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    // All three requests go out before the first reply is awaited, so they share one round trip.
    const auto version = xcb_shm_query_version(connection);
    const auto attributes = xcb_get_window_attributes(connection, id);
    const auto geometry = xcb_get_geometry(connection, id);
    const Freed<xcb_shm_query_version_reply_t> shm{
        xcb_shm_query_version_reply(connection, version, nullptr)};
    const Freed<xcb_get_window_attributes_reply_t> window_{
        xcb_get_window_attributes_reply(connection, attributes, nullptr)};
    const Freed<xcb_get_geometry_reply_t> shape{
        xcb_get_geometry_reply(connection, geometry, nullptr)};
    // Descriptors are passed from MIT-SHM 1.2 on.
    if (!shm || !window_ || !shape || (shm->major_version == 1 && shm->minor_version < 2) ||
        shm->major_version < 1 || !takesBgrx(connection, window_->visual, shape->depth)) {
        // Version 1.1 or depth 32 ends here, while versions 1.2 and 2.0 pass; a failed request
        // gives a null reply and ends here too.
        return nullptr;
    }
    return std::unique_ptr<XFramePresenter>(new XFramePresenter(connection, id, shape->depth));
}

XFramePresenter::XFramePresenter(xcb_connection_t* connection, std::uint32_t window,
                                 std::uint8_t depth)
    : connection_(connection), window_(window), depth_(depth) {
    gc_ = xcb_generate_id(connection_);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

XFramePresenter::~XFramePresenter() {
    finish();
    detach();
    xcb_free_gc(connection_, gc_);
    // xcb only queues the requests above; the connection is Qt's and stays open.
    xcb_flush(connection_);
}

void XFramePresenter::detach() {
    if (segment_) {
        xcb_shm_detach(connection_, segment_);
        segment_ = 0;
    }
    // 0 stands for no memory attached, so an id given to put() must not be 0.
    attached_ = 0;
}

bool XFramePresenter::put(int fd, std::uint64_t id, std::size_t offset, std::uint32_t stride,
                          QSize size, QPoint target) {
    // The request carries 16-bit sizes and positions, a 32-bit offset and no stride: the server
    // works out the line length from the width. A frame 1920 pixels wide needs a stride of exactly
    // 7680.
    if (refused_ || fd < 0 || size.isEmpty() || size.width() > 0x7fff || size.height() > 0x7fff ||
        stride != static_cast<std::uint32_t>(size.width()) * 4 || offset > 0xffffffffU ||
        target.x() < -0x8000 || target.x() > 0x7fff || target.y() < -0x8000 ||
        target.y() > 0x7fff) {
        return false;
    }
    if (id != attached_) {
        // The server may still be reading the old memory for the last image.
        finish();
        detach();
        // xcb closes the descriptor it sends.
        const int passed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (passed < 0) {
            return false;
        }
        const xcb_shm_seg_t segment = xcb_generate_id(connection_);
        // The checked call waits for the server's answer, a round trip paid only for a new memory.
        // The final 1 asks for a read-only attachment.
        if (xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_shm_attach_fd_checked(connection_, segment, passed, 1))) {
            std::free(error);
            // The server will not read this memory; the next ones would fare no better.
            refused_ = true;
            return false;
        }
        segment_ = segment;
        attached_ = id;
    }
    finish();
    const auto width = static_cast<std::uint16_t>(size.width());
    const auto height = static_cast<std::uint16_t>(size.height());
    // The whole frame is sent from its top left corner; the 0 before segment_ declines a
    // completion event, as pending_ tracks completion.
    xcb_shm_put_image(connection_, window_, gc_, width, height, 0, 0, width, height,
                      static_cast<std::int16_t>(target.x()), static_cast<std::int16_t>(target.y()),
                      depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_,
                      static_cast<std::uint32_t>(offset));
    // Answered once the server has done the put.
    pending_ = xcb_get_input_focus(connection_).sequence;
    xcb_flush(connection_);
    return true;
}

void XFramePresenter::finish() {
    if (pending_) {
        // Only the arrival of the reply matters, not its content; on a broken connection it is
        // null, which free() accepts.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus_cookie_t{*pending_},
                                            nullptr));
        pending_.reset();
    }
}

}  // namespace kavex2
