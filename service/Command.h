// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace kavex {

// The command buttons' tags, 0 to 21 in this order. A tag is the command number the service carries
// out (sent as the notification named after it) and the index of the button's help text.
enum Command : int {
    TagReset,
    TagLeft,
    TagRight,
    TagNarrower,
    TagWider,
    TagUp,
    TagDown,
    TagTaller,
    TagShorter,
    TagOff,
    TagOn,
    TagMirror,
    TagVideo,
    TagTrace,
    TagApp,
    TagPhone,
    TagLocked,
    TagSplit,
    TagAuto,
    TagFlip,
    TagSave,
    TagRestore,
};

inline constexpr int CommandCount = TagRestore + 1;
static_assert(TagOn == 10 && CommandCount == 22);

// Reset, the modes, save and restore explain themselves on first use; moves and sizes do not.
constexpr bool hasHelp(int tag) {
    return tag == TagReset || (tag >= TagOff && tag <= TagRestore);
}

// Reset, moves and sizes repeat while held and refresh after the lift.
constexpr bool holds(int tag) {
    return tag <= TagShorter;
}

// The refresh after a press also shows the frame: save and restore change it.
constexpr bool refreshesFrameLabel(int tag) {
    return tag > TagFlip;
}

}  // namespace kavex
