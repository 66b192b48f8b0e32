// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/KavexTunerViewController.h"

namespace kavex {

void KavexTunerViewController::windowVisibilityChanged(bool visible) {
    windowVisible = visible;
    // A chain still pending from before a short hide carries on, so the rate never doubles.
    if (!visible || liveStatusRunning) {
        return;
    }
    liveStatusRunning = true;
    platform.after(liveStatusInterval, [this] { refreshLiveStatus(); });
}

void KavexTunerViewController::refreshLiveStatus() {
    if (!windowVisible) {
        liveStatusRunning = false;
        return;
    }
    double next = liveStatusInterval;
    const bool viewOpen = (sizeView != nullptr && sizeView->hasSuperview()) ||
                          (infoView != nullptr && infoView->hasSuperview());
    if (!viewOpen) {
        // A service that fails, or holds an exchange for longer than one on loopback takes,
        // would cost the main thread that each second: skip this turn and look again a few
        // seconds later.
        if (link.lastExchangeFailedOrSlow() && !liveStatusHeldOff) {
            liveStatusHeldOff = true;
            next = liveStatusHoldOff;
        } else {
            liveStatusHeldOff = false;
            updateStatus(RefreshSender::None);
        }
    }
    platform.after(next, [this] { refreshLiveStatus(); });
}

}  // namespace kavex
