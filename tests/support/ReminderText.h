// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <vector>

#include "reminder/ReminderFile.h"

namespace kavex::test {

// The reminder file as the site serves it: the fields with the separator between them.
inline std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i == 0 ? "" : std::string(NagSeparator)) + fields[i];
    }
    return text;
}

}  // namespace kavex::test
