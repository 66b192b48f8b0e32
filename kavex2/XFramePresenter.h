// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class QWidget;
struct xcb_connection_t;

namespace kavex2 {

// Puts captured frames on an X window straight from the capture's shared memory (MIT-SHM, the
// memory's descriptor passed to the server), so that the service copies no pixel of them: the X
// server reads them as it reads a backing store. Only for a window whose pixels are 32-bit BGRx
// without alpha, which frames already are.
class XFramePresenter {
public:
    // Null unless the window is on X and both the server and the window's visual allow it.
    static std::unique_ptr<XFramePresenter> create(QWidget* window);
    ~XFramePresenter();
    XFramePresenter(const XFramePresenter&) = delete;
    XFramePresenter& operator=(const XFramePresenter&) = delete;

    // Puts the frame of size pixels at offset in memory fd (id names that memory, a new id a new
    // memory), its lines stride bytes apart, at target on the window. False when the server
    // would not take the memory.
    bool put(int fd, std::uint64_t id, std::size_t offset, std::uint32_t stride, QSize size,
             QPoint target);
    // Returns once the server has read the frame put last, so that its memory may be written.
    void finish();

private:
    XFramePresenter(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth);
    void detach();

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint8_t depth_;
    std::uint32_t gc_ = 0;
    std::uint32_t segment_ = 0;
    std::uint64_t attached_ = 0;
    bool refused_ = false;
    std::optional<unsigned int> pending_;
};

}  // namespace kavex2
