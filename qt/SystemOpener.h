// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavex::qt {

// Hands address to the desktop's opener (xdg-open), detached from the panel. The opener gets
// only standard input, output and error, and the panel's environment without the panel's own
// variables, so nothing of the web engine reaches the program it starts. False when it could not
// be started.
bool openWithSystem(const std::string& address);

// Variables that belong to the panel and its web engine, never to a program it starts.
bool isPanelPrivate(std::string_view entry);

// The environment a started program gets: entries ("NAME=value") without the panel's own.
std::vector<std::string> openerEnvironment(const char* const* environment);

}  // namespace kavex::qt
