// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// What the capture process and the service share: the messages on the channel (a SOCK_SEQPACKET
// socket, one message each, both ways) and the layout of the frame memory (a sealed memfd).
namespace kavex2::frames {

// The channel's descriptor in the capture process. The descriptors its source reads from (a
// PipeWire remote, say) follow it, named in the pipeline's description as fd=firstSourceFd + i.
constexpr int channelFd = 3;
constexpr int firstSourceFd = channelFd + 1;
constexpr int maxSourceFds = 4;

// The capture process's messages, each a tag byte and its payload.
enum Tag : char {
    // Layout: width, height and stride (three uint32), with the memfd of the frame memory.
    TagLayout = 'L',
    // A frame was published in the current frame memory; sent only when the one before was taken.
    TagFrame = 'F',
    // The pipeline is playing.
    TagPlaying = 'P',
    // The capture ended: the reason, UTF-8, follows.
    TagError = 'E',
    // From the service: the View wanted from now on.
    TagView = 'V',
};

// A part of the source, as fractions of its width and height, left to right and top to bottom
// as the source shows it.
struct Part {
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;
};

// What the service paints: the part of the source that lands on its window, scaled to the
// pixels it covers there. A width or height of 0 asks for the source as it comes.
struct View {
    Part part;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

constexpr int slotCount = 3;
// Set in Header::middle beside the slot while the service has not taken it.
constexpr std::uint32_t fresh = 4;
constexpr std::uint32_t slotMask = 3;
// The slot the service holds when the memory is new; the capture writes the others.
constexpr std::uint32_t firstFront = 2;

// A triple buffer: the capture writes its back slot and swaps it with the middle one; the
// service swaps its front slot with the middle one when it is fresh. Neither ever waits.
struct Header {
    std::atomic<std::uint32_t> middle;
    std::uint32_t reserved;
    // Monotonic clock, nanoseconds.
    std::int64_t captureTime[slotCount];
    // The part of the source each slot shows.
    Part parts[slotCount];
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

constexpr std::size_t pageSize = 4096;
constexpr std::size_t headerBytes = pageSize;
static_assert(sizeof(Header) <= headerBytes);

inline std::size_t slotBytes(std::uint32_t stride, std::uint32_t height) {
    const std::size_t bytes = static_cast<std::size_t>(stride) * height;
    return (bytes + pageSize - 1) / pageSize * pageSize;
}

inline std::size_t memoryBytes(std::uint32_t stride, std::uint32_t height) {
    return headerBytes + slotCount * slotBytes(stride, height);
}

// No more than a 16K screen: keeps every size computation far from overflowing.
constexpr std::uint32_t maxSide = 16384;

}  // namespace kavex2::frames
