// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <string_view>

#include "platform/OwnTexts.h"
#include "service/Command.h"

namespace kavex {

// Indexed by button tag; shown in the user's language.
inline constexpr std::array<std::string_view, CommandCount> HelpTexts = {
    KAVEX_TRANSLATE_NOOP("KavexTuner",
                         "Reset Kavex display position on screen to it's default value."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Move TV display 4 pixels left."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Move TV display 4 pixels right."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Make TV display narrower."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Make TV display wider."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Move TV display 4 pixels up."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Move TV display 4 pixels down."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Make TV display taller."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Make TV display shorter."),
    KAVEX_TRANSLATE_NOOP("KavexTuner",
                         "Turn Kavex off (can also be done from SBSettings or automatically)."),
    KAVEX_TRANSLATE_NOOP("KavexTuner",
                         "Turn Kavex on (can also be done from SBSettings or automatically)."),
    KAVEX_TRANSLATE_NOOP(
        "KavexTuner",
        "Select gaming mode for gaming on TV at full framerate on older devices. In iOS4 this can "
        "block Kavex when you background a game."),
    KAVEX_TRANSLATE_NOOP("KavexTuner",
                         "Select 'video' mode to view in-app video at full framerate on TV only."),
    KAVEX_TRANSLATE_NOOP("KavexTuner",
                         "Turn on detailed logging of debug information to /tmp/kavex2.log."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "TV screen orientation follows that of the application."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "TV screen orientation follows how you hold the device."),
    KAVEX_TRANSLATE_NOOP("KavexTuner",
                         "TV screen orientation will be locked to current orientation."),
    KAVEX_TRANSLATE_NOOP(
        "KavexTuner",
        "Split mode applies to only to 'gaming' mode to write alternate frames to both screens."),
    KAVEX_TRANSLATE_NOOP("KavexTuner",
                         "Automatic switching of Kavex on/off as you connect/dissconnect cable."),
    KAVEX_TRANSLATE_NOOP("KavexTuner",
                         "Flip the x axis on the TV screen for use in auto prompters."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Save portrait and landscape layout for this TV."),
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Restore a saved portrait and landscape layout."),
};

}  // namespace kavex
