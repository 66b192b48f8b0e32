// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/OwnTexts.h"

namespace kavex {

namespace {

constexpr std::string_view Format = FrameLabelFormat;
// "%@" starts at index 7 of "Frame: %@", so Before is "Frame: " and After, taken from index 9, is
// empty.
constexpr std::string_view Before = Format.substr(0, Format.find("%@"));
constexpr std::string_view After = Format.substr(Format.find("%@") + 2);

}  // namespace

std::string frameLabel(const CGRect& frame) {
    return std::string(Before) + rectText(frame) + std::string(After);
}

std::optional<std::string_view> frameLabelRectangle(std::string_view text) {
    // The length test keeps prefix and suffix from overlapping, so the subtraction below cannot
    // wrap.
    if (text.size() < Before.size() + After.size() || !text.starts_with(Before) ||
        !text.ends_with(After)) {
        return std::nullopt;
    }
    return text.substr(Before.size(), text.size() - Before.size() - After.size());
}

}  // namespace kavex
