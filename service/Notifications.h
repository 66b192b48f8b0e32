// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

namespace kavex {

// The command notifications on the session bus: a signal without payload but its one string
// argument, the notification's name. Observers match on that argument to get only their names.
inline constexpr const char* NotifyPath = "/com/kavex/notify";
inline constexpr const char* NotifyInterface = "com.kavex.notify";
inline constexpr const char* NotifyMember = "Post";
// Followed by the command's tag in plain decimal.
inline constexpr const char* NotificationPrefix = "com.kavex.position.";

inline std::string notificationName(int tag) {
    return NotificationPrefix + std::to_string(tag);
}

}  // namespace kavex
