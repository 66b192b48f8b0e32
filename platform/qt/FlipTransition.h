#pragma once

#include <functional>

#include "platform/Platform.h"

namespace kavex::qt {

// Shows the changes made by fn on view as a card turn over the given time.
void flipTransition(View* view, Transition transition, double seconds,
                    const std::function<void()>& changes);

}  // namespace kavex::qt
