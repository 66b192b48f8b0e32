// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/Geometry.h"

namespace kavex {

// Fixes what is exchanged with the service over loopback: the command bytes, the port and a status
// record whose fields sit at their wire offsets, so received bytes can be used in place without
// parsing. The reserved arrays take up the bytes between the named fields, and the assertions at
// the end stop the build when an edit moves a checked field or changes the record's length.
enum ServiceCommand : std::uint8_t {
    CommandQueryStatus = 0,
    CommandSetLandscapeFrame = 2,
    CommandSetPortraitFrame = 3,
};

enum OrientationPolicy : std::int32_t {
    PolicyApp = 0,
    PolicyPhone = 1,
    PolicyLocked = 2,
};

inline constexpr std::uint16_t ServicePort = 33445;

// The service's status record as it lies on the wire (little-endian, as on the device).
struct TunerStatus {
    std::int8_t on;
    std::uint8_t reserved1;
    std::int8_t split;
    std::uint8_t reserved3[5];
    std::int8_t trace;
    std::int8_t video;
    std::int8_t mirror;
    std::int8_t autoSwitch;
    std::uint8_t reserved12[2];
    std::int8_t flip;
    std::uint8_t reserved15;
    std::int32_t orientationPolicy;
    // Starts at 20 and runs for 128 bytes, so the portrait frame follows at 20 + 128 = 148.
    // Resizing it would shift both frames.
    std::uint8_t reserved20[128];
    CGRect portraitFrame;
    std::uint8_t reserved164[16];
    CGRect landscapeFrame;
    std::uint8_t reserved196[112];

    // Bytes 0 and 1 hold 1, every other byte 0.
    static TunerStatus initial() {
        // The empty braces zero the reserved bytes as well as the named fields; the two ones are
        // then set on top.
        TunerStatus status{};
        status.on = 1;
        status.reserved1 = 1;
        return status;
    }
};

// The frame the record keeps for one orientation.
inline CGRect& storedFrame(TunerStatus& status, bool landscape) {
    return landscape ? status.landscapeFrame : status.portraitFrame;
}
inline const CGRect& storedFrame(const TunerStatus& status, bool landscape) {
    return landscape ? status.landscapeFrame : status.portraitFrame;
}

static_assert(std::endian::native == std::endian::little,
              "the record is read as it lies in memory");
// The last reserved block starts at 196, and 196 + 112 = 308. This holds because CGRect takes 16
// bytes and the compiler adds no padding.
static_assert(sizeof(TunerStatus) == 308);
static_assert(offsetof(TunerStatus, on) == 0);
static_assert(offsetof(TunerStatus, split) == 2);
static_assert(offsetof(TunerStatus, trace) == 8);
static_assert(offsetof(TunerStatus, video) == 9);
static_assert(offsetof(TunerStatus, mirror) == 10);
static_assert(offsetof(TunerStatus, autoSwitch) == 11);
static_assert(offsetof(TunerStatus, flip) == 14);
static_assert(offsetof(TunerStatus, orientationPolicy) == 16);
static_assert(offsetof(TunerStatus, portraitFrame) == 148);
static_assert(offsetof(TunerStatus, landscapeFrame) == 180);

}  // namespace kavex
