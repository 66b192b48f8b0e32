#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavex {

inline constexpr std::string_view NagSeparator = "__NAG__";

// Cuts the reminder file at every separator; nothing is trimmed and empty fields count.
std::vector<std::string> cutReminderFile(std::string_view text);

// The leading decimal integer of a text: white space skipped, optional sign, digits; 0 when
// there are none. Saturates instead of overflowing.
int leadingInt(std::string_view text);

// True for an http or https address (scheme in any letter case) that names a host.
bool isWebAddress(std::string_view address);

// True for a well-formed address (only the characters an address may hold, every % followed by
// two hex digits) that the system may be handed: http or https naming a host, or mailto.
bool isOpenableAddress(std::string_view address);

}  // namespace kavex
