// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

namespace kavex {

// The settings store's keys: all that the panel keeps between launches.
inline constexpr const char* KeyRun = "run";          // launches so far, this one included
inline constexpr const char* KeyNag = "nag";          // the interval the last shown alert set
inline constexpr const char* KeyNagInfo = "nagInfo";  // the last file that held a switch field
inline constexpr const char* KeyDonated = "donated";  // a donate control has been tapped

// The key that marks the help text of the button with this tag as shown.
inline std::string helpShownKey(int tag) {
    return std::to_string(tag);
}

}  // namespace kavex
