// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Version.h"
#include "app/KavexTunerViewController.h"
#include "platform/OwnTexts.h"

namespace kavex {

// Takes the controller through launch, rotation and termination. Launch shows the window, may end
// at the device check, then sets the settings store before starting the reminder and schedules a
// first status refresh. Rotation records the orientation and the offset drawn from it; termination
// clears the icon badge.
void KavexTunerViewController::applicationDidFinishLaunching() {
    platform.log("KavexTuner applicationDidFinishLaunching");
    if (window != nullptr && mainView != nullptr) {
        window->addSubview(mainView);
    }
    platform.makeKeyAndVisible(window);

    // Nothing of this launch is recorded on the banned device: the store is not open yet.
    const std::string banned = platform.buildSetting(BuildSetting::BannedDeviceIdentifier);
    // An empty setting turns the check off. The return keeps the store and the reminder untouched
    // even if exit comes back.
    if (!banned.empty() && platform.deviceIdentifier() == banned) {
        platform.exit(1);
        return;
    }

    defaults = &platform.standardUserDefaults();
    launchReminder();
    if (versionLabel != nullptr) {
        versionLabel->setText(std::string("v") + build::Version);
    }
    // The callback holds a bare this, so the controller must still exist half a second later.
    platform.after(0.5, [this] { updateStatus(RefreshSender::None); });
}

bool KavexTunerViewController::shouldAutorotateToInterfaceOrientation(int interfaceOrientation) {
    orientation = interfaceOrientation;
    // Orientations 1 and 2 give 0; every other value, 0 included, gives 4.
    offset = (orientation == 1 || orientation == 2) ? 0 : 4;
    if (modeLabel != nullptr) {
        modeLabel->setText(offset == 0
                               ? KAVEX_TRANSLATE_NOOP("KavexTuner", "Portrait mode parameters")
                               : KAVEX_TRANSLATE_NOOP("KavexTuner", "Landscape mode parameters"));
    }
    return true;
}

void KavexTunerViewController::applicationWillTerminate() {
    platform.setIconBadge(0);
}

}  // namespace kavex
