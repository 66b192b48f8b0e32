// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <string>

#include "app/KavexTunerViewController.h"
#include "app/SettingsKeys.h"
#include "panel/HelpTexts.h"
#include "platform/OwnTexts.h"
#include "service/Command.h"
#include "service/Notifications.h"

namespace kavex {

// Turns button presses into posted notifications and follow-up status refreshes. Each press posts
// at once; after that it shows a help text not seen before, schedules a refresh, or starts
// repeating until lifted() clears pressedButton. repeatChain numbers the repeats, so a delayed
// call left from an older press finds another number and stops.
void KavexTunerViewController::notify(int tag) {
    platform.postNotification(notificationName(tag));
}

void KavexTunerViewController::pressed(Button* sender) {
    const int tag = sender->tag();
    notify(tag);

    if (hasHelp(tag)) {
        const std::string key = helpShownKey(tag);
        if (!defaults->boolForKey(key)) {
            platform.showAlert({KAVEX_TRANSLATE_NOOP("KavexTuner", "What does this button do?"),
                                std::string(HelpTexts[static_cast<std::size_t>(tag)]),
                                KAVEX_TRANSLATE_NOOP("KavexTuner", "OK"),
                                {},
                                /*ownTexts=*/true},
                               nullptr);
            defaults->setBool(key, true);
            // The press that shows the help starts no repeat and no refresh.
            return;
        }
    }

    if (!holds(tag)) {
        const RefreshSender refreshSender =
            refreshesFrameLabel(tag) ? RefreshSender::Controller : RefreshSender::None;
        platform.after(0.5, [this, refreshSender] { updateStatus(refreshSender); });
        return;
    }

    pressedButton = sender;
    sender->addLiftTarget(this);
    // A new press supersedes any chain still pending, so repeats never come at double rate.
    const unsigned chain = ++repeatChain;
    // A button held for 1.25 s posts at 0, 1.0, 1.1 and 1.2 s.
    platform.after(1.0, [this, chain] {
        if (chain == repeatChain) {
            repeat();
        }
    });
}

void KavexTunerViewController::repeat() {
    // lifted() leaves repeatChain alone, so a call already scheduled still arrives and ends here.
    if (pressedButton == nullptr) {
        return;
    }
    notify(pressedButton->tag());
    const unsigned chain = repeatChain;
    platform.after(0.1, [this, chain] {
        if (chain == repeatChain) {
            repeat();
        }
    });
}

void KavexTunerViewController::lifted(Button* /*sender*/) {
    pressedButton = nullptr;
    platform.after(0.25, [this] { updateStatus(RefreshSender::Controller); });
}

}  // namespace kavex
