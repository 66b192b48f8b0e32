// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavex {

inline constexpr std::string_view NagSeparator = "__NAG__";

// The reminder file's fields by index; field 0 is not read.
enum ReminderField : std::size_t {
    FieldInterval = 1,      // launches from one download to the next, its leading number
    FieldTitle = 2,         // the reminder alert's title
    FieldMessage = 3,       // the alert's message
    FieldLaterButton = 4,   // the title of the alert's cancel button
    FieldDonateButton = 5,  // the title of the alert's donate button
    FieldAddress = 6,       // the donation page that the donate controls open
    FieldSwitch = 7,        // "OK" shows the alert, "NONE" hides the donate button
};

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
