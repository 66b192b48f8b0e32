#pragma once

#include <mutex>

namespace kavex::qt {

// Qt guards each thread's queue of posted events with locks of its own, which thread checkers
// cannot see. Every post that our code makes to the main thread's queue from either side (a
// handed-over call, a settings store's save request) is made under this one lock, and the main
// thread takes it before it acts on one, so that those hand-overs are an order they see too.
// It is held for one post or one store operation at a time.
inline std::mutex& mainQueueLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace kavex::qt
