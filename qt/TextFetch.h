// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kavex::qt {

// Bounds of one fetch. A slower answer, a larger body or a longer redirect chain is no text.
inline constexpr std::chrono::milliseconds FetchTimeLimit{15000};
inline constexpr long long FetchSizeLimit = 64 * 1024;
inline constexpr int FetchRedirectLimit = 5;

// The whole text at an http or https address as UTF-8, or none on any failure: no complete
// answer within the time limit, a status other than 2xx, a body over the size limit, or bytes
// that are not text in the charset the answer names (UTF-8 when it names none or one unknown
// here). Redirects are followed to http and https addresses only, never from https to http.
// Runs its own event loop in the calling thread and blocks; never call it on the main thread.
std::optional<std::string> fetchText(const std::string& address);
std::optional<std::string> fetchText(const std::string& address,
                                     std::chrono::milliseconds timeLimit);

}  // namespace kavex::qt
