/*
 * Posts a command tag as a named notification: 5 becomes "com.kavex.position.5".
 */
#include "app/KavexTunerViewController.h"

namespace kavex {

void KavexTunerViewController::notify(int tag) {
    platform.postNotification("com.kavex.position." + std::to_string(tag));
}

}  // namespace kavex
