/*
 * Puts the calibration view on top of the main view and takes it off again, doing nothing while a
 * view is null.
 */
#include "app/KavexTunerViewController.h"

namespace kavex {

void KavexTunerViewController::size() {
    if (mainView != nullptr && sizeView != nullptr) {
        mainView->addSubview(sizeView);
    }
}

void KavexTunerViewController::done() {
    if (sizeView != nullptr) {
        sizeView->removeFromSuperview();
    }
}

}  // namespace kavex
