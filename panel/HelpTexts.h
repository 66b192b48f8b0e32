// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <string_view>

#include "service/Command.h"

namespace kavex {

// Indexed by button tag.
inline constexpr std::array<std::string_view, CommandCount> HelpTexts = {
    "Reset Kavex display position on screen to it's default value.",
    "Move TV display 4 pixels left.",
    "Move TV display 4 pixels right.",
    "Make TV display narrower.",
    "Make TV display wider.",
    "Move TV display 4 pixels up.",
    "Move TV display 4 pixels down.",
    "Make TV display taller.",
    "Make TV display shorter.",
    "Turn Kavex off (can also be done from SBSettings or automatically).",
    "Turn Kavex on (can also be done from SBSettings or automatically).",
    "Select gaming mode for gaming on TV at full framerate on older devices. In iOS4 this can "
    "block Kavex when you background a game.",
    "Select 'video' mode to view in-app video at full framerate on TV only.",
    "Turn on detailed logging of debug information to /tmp/kavex2.log.",
    "TV screen orientation follows that of the application.",
    "TV screen orientation follows how you hold the device.",
    "TV screen orientation will be locked to current orientation.",
    "Split mode applies to only to 'gaming' mode to write alternate frames to both screens.",
    "Automatic switching of Kavex on/off as you connect/dissconnect cable.",
    "Flip the x axis on the TV screen for use in auto prompters.",
    "Save portrait and landscape layout for this TV.",
    "Restore a saved portrait and landscape layout.",
};

}  // namespace kavex
