// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <vector>

namespace kavex::hostile {

// What kavex-settings-writer stores under "nagInfo" with the counter at run: texts that the file
// format has to quote and escape.
inline std::vector<std::string> writerFields(int run) {
    std::vector<std::string> fields(40);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] =
            "run " + std::to_string(run) + ", field " + std::to_string(i) + " \"__NAG__\"\n=;[]\\";
    }
    return fields;
}

}  // namespace kavex::hostile
