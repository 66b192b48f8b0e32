// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

#include "platform/Platform.h"

namespace kavex::qt {

// Applies changes to view at once and shows them as a card turn over the given time: the view
// as it was turns away about its vertical axis and the view as it is now turns in, from the
// right or from the left. Returns at once; the turn runs on the event loop in an overlay that
// deletes itself at the end. A hidden view, or no transition, just takes the changes.
void flipTransition(View* view, Transition transition, double seconds,
                    const std::function<void()>& changes);

// The name of the overlay while a turn runs.
inline constexpr const char* FlipOverlayName = "flipOverlay";

}  // namespace kavex::qt
