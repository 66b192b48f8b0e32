// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The preview's drawing on arbitrary frames: whatever the floats (NaN, infinities, subnormals,
// the largest finite ones), painting a small canvas ends within the run's time bound per input
// and touches no memory it should not.
//
// Input: byte 0 flags (bit 0 landscape, bit 1 flip, bit 2 output off), byte 1 and 2 the
// canvas's width and height less one, then the portrait frame and the landscape frame, 16 bytes
// each, as on the wire. Missing bytes are zero.
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstring>

#include "tests/support/PreviewImage.h"

namespace {

// Never destroyed: at exit the statics it would tear down with it are gone already.
QGuiApplication* app = nullptr;

}  // namespace

// fontconfig keeps a few caches of its own for the life of the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Text needs a GUI application; no display is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t bytes[3 + 2 * sizeof(kavex::CGRect)] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);

    kavex::TunerStatus status{};
    status.on = (bytes[0] & 4) ? 0 : 1;
    status.flip = (bytes[0] & 2) ? 1 : 0;
    std::memcpy(&status.portraitFrame, bytes + 3, sizeof status.portraitFrame);
    std::memcpy(&status.landscapeFrame, bytes + 3 + sizeof status.portraitFrame,
                sizeof status.landscapeFrame);
    const QSize canvas(bytes[1] + 1, bytes[2] + 1);
    const QImage image = kavex2::test::renderPreview(canvas, status, (bytes[0] & 1) != 0);
    if (image.size() != canvas) {
        __builtin_trap();
    }
    return 0;
}
