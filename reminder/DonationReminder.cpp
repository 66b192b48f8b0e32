// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <cstdint>

#include "app/KavexTunerViewController.h"
#include "app/SettingsKeys.h"
#include "reminder/ReminderFile.h"

namespace kavex {

namespace {

bool hasCommandWord(const std::optional<std::vector<std::string>>& fields, const char* word) {
    return fields && fields->size() > FieldSwitch && (*fields)[FieldSwitch] == word;
}

}  // namespace

std::string KavexTunerViewController::defaultPaymentPage() {
    return platform.buildSetting(BuildSetting::PaymentPageBase) +
           "/cgi-bin/webscr?cmd=_xclick&business=" +
           platform.buildSetting(BuildSetting::DonationAccount) +
           "&lc=US&item_name=Kavex2%20-%20Mirror%20Kavex%20-%20Thanks%20for%20your%20donation%21";
}

void KavexTunerViewController::launchReminder() {
    // Two panels launched at once must count two launches: the read, increment and
    // write-through of "run" is one step for every process that shares the store.
    defaults->beginExclusive();
    nagInfo = defaults->arrayForKey(KeyNagInfo);
    donated = defaults->boolForKey(KeyDonated);
    // Wraps like the device's 32-bit counter instead of overflowing.
    const int run =
        static_cast<int>(static_cast<std::uint32_t>(defaults->integerForKey(KeyRun)) + 1u);
    const int nagCount = defaults->integerForKey(KeyNag);
    defaults->setInteger(KeyRun, run);
    defaults->synchronize();
    defaults->endExclusive();

    const bool fewFields = !nagInfo || nagInfo->size() <= FieldSwitch;
    if (bDonate != nullptr) {
        bDonate->setHidden(fewFields || hasCommandWord(nagInfo, "NONE"));
    }

    const int interval = nagCount > 0 ? nagCount : 5;
    if (!donated && (!nagInfo || run % interval == 0) && !reminderStarted) {
        reminderStarted = true;
        platform.inBackground([this] { fetchNag(); });
    }
}

// The download's thread only fetches and cuts; it hands the whole list to the main thread in one
// queued call, which holds it, stores it and queues the alert. Nothing is shared meanwhile.
void KavexTunerViewController::fetchNag() {
    std::optional<std::vector<std::string>> fields;
    if (auto text =
            platform.fetchText(platform.buildSetting(BuildSetting::InfoSiteBase) + "/nag.html")) {
        fields = cutReminderFile(*text);
    }
    platform.onMainThread([this, fields = std::move(fields)]() mutable {
        nagInfo = std::move(fields);
        if (!nagInfo || nagInfo->size() <= FieldSwitch) {
            return;
        }
        defaults->setArray(KeyNagInfo, *nagInfo);
        defaults->synchronize();
        if ((*nagInfo)[FieldSwitch] == "OK" && !donated) {
            platform.onMainThread([this] { nag(); });
        }
    });
}

void KavexTunerViewController::nag() {
    if (!nagInfo || nagInfo->size() <= FieldDonateButton) {
        return;
    }
    const std::vector<std::string>& fields = *nagInfo;
    defaults->setInteger(KeyNag, leadingInt(fields[FieldInterval]));
    platform.showAlert({fields[FieldTitle],
                        fields[FieldMessage],
                        fields[FieldLaterButton],
                        {fields[FieldDonateButton]}},
                       this);
}

void KavexTunerViewController::clickedButtonAtIndex(int index) {
    if (index == 1) {
        donate();
    }
}

void KavexTunerViewController::donate() {
    std::optional<std::string> field6;
    if (nagInfo && nagInfo->size() > FieldAddress) {
        field6 = (*nagInfo)[FieldAddress];
    }
    // The default page stands in only for a file too short to name one. A named address that is
    // malformed, or of a kind other than web or mail, opens nothing: the tap still counts.
    if (!field6) {
        platform.openAddress(defaultPaymentPage());
    } else if (isOpenableAddress(*field6)) {
        platform.openAddress(*field6);
    }
    defaults->setBool(KeyDonated, true);
    defaults->synchronize();
}

}  // namespace kavex
