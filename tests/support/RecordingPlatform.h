// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <vector>

#include "qt/QtPlatform.h"

namespace kavex::test {

// The Qt platform with the system's opener replaced by a list: what the scheme check let
// through, in order.
class RecordingPlatform : public qt::QtPlatform {
public:
    std::vector<std::string> opened;

protected:
    void handOff(const std::string& address) override { opened.push_back(address); }
};

}  // namespace kavex::test
