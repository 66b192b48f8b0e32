// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Geometry.h"
#include "service/ServiceLink.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/PrintGeometry.h"

namespace kavex::test {

// Each frame message as its command byte and its rectangle.
using Frames = std::vector<std::pair<std::uint8_t, CGRect>>;

// Every frame the service has been sent so far: a status query on a connection of its own comes
// after them in the service's queue, so once it is answered they are all recorded.
inline Frames framesSent(LoopbackService& service) {
    ServiceLink(service.port()).readStatus();
    Frames frames;
    for (const SeenFrame& seen : service.frames()) {
        frames.emplace_back(seen.command, seen.frame);
    }
    return frames;
}

}  // namespace kavex::test
