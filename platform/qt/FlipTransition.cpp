#include "platform/qt/FlipTransition.h"

namespace kavex::qt {

void flipTransition(View* /*view*/, Transition /*transition*/, double /*seconds*/,
                    const std::function<void()>& changes) {
    changes();
}

}  // namespace kavex::qt
