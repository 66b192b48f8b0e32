#include <cstdint>

#include "app/KavexTunerViewController.h"
#include "reminder/ReminderFile.h"

namespace kavex {

namespace {

bool hasCommandWord(const std::optional<std::vector<std::string>>& fields, const char* word) {
    return fields && fields->size() > 7 && (*fields)[7] == word;
}

}  // namespace

std::string KavexTunerViewController::defaultPaymentPage() {
    return platform.buildSetting("PaymentPageBase") +
           "/cgi-bin/webscr?cmd=_xclick&business=" + platform.buildSetting("DonationAccount") +
           "&lc=US&item_name=Kavex2%20-%20Mirror%20Kavex%20-%20Thanks%20for%20your%20donation%21";
}

void KavexTunerViewController::launchReminder() {
    // Two panels launched at once must count two launches: the read, increment and
    // write-through of "run" is one step for every process that shares the store.
    defaults->beginExclusive();
    {
        std::lock_guard guard(nagInfoLock);
        nagInfo = defaults->arrayForKey("nagInfo");
    }
    donated = defaults->boolForKey("donated");
    // Wraps like the device's 32-bit counter instead of overflowing.
    const int run =
        static_cast<int>(static_cast<std::uint32_t>(defaults->integerForKey("run")) + 1u);
    const int nagCount = defaults->integerForKey("nag");
    defaults->setInteger("run", run);
    defaults->synchronize();
    defaults->endExclusive();

    const bool fewFields = !nagInfo || nagInfo->size() <= 7;
    if (bDonate != nullptr) {
        bDonate->setHidden(fewFields || hasCommandWord(nagInfo, "NONE"));
    }

    const int interval = nagCount > 0 ? nagCount : 5;
    if (!donated && (!nagInfo || run % interval == 0) && !reminderStarted) {
        reminderStarted = true;
        platform.inBackground([this] { fetchNag(); });
    }
}

void KavexTunerViewController::fetchNag() {
    std::optional<std::vector<std::string>> fields;
    if (auto text = platform.fetchText(platform.buildSetting("InfoSiteBase") + "/nag.html")) {
        fields = cutReminderFile(*text);
    }
    {
        std::lock_guard guard(nagInfoLock);
        nagInfo = fields;
    }
    if (fields && fields->size() > 7) {
        defaults->setArray("nagInfo", *fields);
        defaults->synchronize();
        if ((*fields)[7] == "OK" && !donated) {
            platform.onMainThread([this] { nag(); });
        }
    }
}

void KavexTunerViewController::nag() {
    std::vector<std::string> fields;
    {
        std::lock_guard guard(nagInfoLock);
        if (!nagInfo || nagInfo->size() <= 5) {
            return;
        }
        fields = *nagInfo;
    }
    defaults->setInteger("nag", leadingInt(fields[1]));
    platform.showAlert({fields[2], fields[3], fields[4], {fields[5]}}, this);
}

void KavexTunerViewController::clickedButtonAtIndex(int index) {
    if (index == 1) {
        donate();
    }
}

void KavexTunerViewController::donate() {
    std::optional<std::string> field6;
    {
        std::lock_guard guard(nagInfoLock);
        if (nagInfo && nagInfo->size() >= 7) {
            field6 = (*nagInfo)[6];
        }
    }
    // The default page stands in only for a file too short to name one. A named address that is
    // malformed, or of a kind other than web or mail, opens nothing: the tap still counts.
    if (!field6) {
        platform.openAddress(defaultPaymentPage());
    } else if (isOpenableAddress(*field6)) {
        platform.openAddress(*field6);
    }
    defaults->setBool("donated", true);
    defaults->synchronize();
}

}  // namespace kavex
