// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace kavex2 {

// The first argument that makes kavex2-service the capture process of a running service.
constexpr const char* captureProcessOption = "--capture-process";

// The capture process: runs the GStreamer pipeline (a gst-launch description whose appsink is
// named "sink", taking BGRx) and publishes its frames on the channel (frames::channelFd), newest
// only, each cropped and scaled on the streaming thread to the view the service sent last. Keeps
// sourceFds descriptors after the channel for its source. Ends when the pipeline or its display
// fails, saying why on the channel first, and when the service goes away. Never returns.
[[noreturn]] void runCaptureProcess(int sourceFds, const char* description);

}  // namespace kavex2
