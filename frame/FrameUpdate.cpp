/*
 * Sends a frame over the link, then keeps it as the landscape one when offset is non-zero,
 * otherwise as the portrait one, and shows it.
 */
#include "app/KavexTunerViewController.h"

namespace kavex {

void KavexTunerViewController::updateFrame(CGRect frame) {
    link.sendFrame(offset != 0, frame);
    showReachability();
    if (offset != 0) {
        link.status.landscapeFrame = frame;
    } else {
        link.status.portraitFrame = frame;
    }
    if (modeLabel != nullptr) {
        modeLabel->setText("Frame: " + rectText(frame));
    }
}

}  // namespace kavex
