// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Geometry.h"

// Marks a text of the logic that the platform shows in the user's language, where the logic
// writes it. The logic keeps the English text; lupdate reads the mark as QT_TRANSLATE_NOOP (the
// build gives it the alias), so the translations find every marked text under its context.
#define KAVEX_TRANSLATE_NOOP(context, text) text

namespace kavex {

// The mode label's text for a frame: its words, with the frame's text form in place of "%@".
inline constexpr const char* FrameLabelFormat = KAVEX_TRANSLATE_NOOP("KavexTuner", "Frame: %@");

// "Frame: {{x, y}, {width, height}}".
std::string frameLabel(const CGRect& frame);

// The frame's text form in a text that frameLabel wrote, or none for any other text; a
// translation keeps it as it is.
std::optional<std::string_view> frameLabelRectangle(std::string_view text);

}  // namespace kavex
