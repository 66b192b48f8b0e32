// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "reminder/ReminderFile.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ReminderText.h"

namespace kavex::test {
namespace {

using Fields = std::vector<std::string>;
using Value = FakeSettings::Value;
using Store = std::map<std::string, Value>;

// Replays launches of the app on a fake store and checks when the reminder file is downloaded,
// when it is kept, and what the donate button and the alert make of it. launch builds a fresh
// panel from stored values; finishDownload then runs the queued fetch and its follow-up on the
// main queue. Tests that span several launches hand settings.values() of one panel to the next,
// while saved() shows just what a synchronize has written. The constant here is the page opened
// when fewer than seven fields are held.
const std::string DefaultPage =
    "https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&business=donate@kavex.com&lc=US&item_name="
    "Kavex2%20-%20Mirror%20Kavex%20-%20Thanks%20for%20your%20donation%21";
const std::string ThanksPage = "https://www.kavex.com/thanks";

// A reminder file's fields: 0 unused, 1 interval, 2 to 5 the alert, 6 the page, 7 the word.
Fields reminder(const std::string& word, const std::string& interval = "3",
                const std::string& page = ThanksPage, const Fields& after = {"tail"}) {
    // Eight fields, index 0 to 7, are fixed and after adds the rest. The default makes nine; an
    // empty after leaves eight, the shortest list that gets stored.
    Fields fields{"head", interval, "Title", "Message", "Later", "Donate", page, word};
    fields.insert(fields.end(), after.begin(), after.end());
    return fields;
}

// One launch on the store that earlier launches left; the download, if started, gets answer.
std::unique_ptr<FakePanel> launch(const Store& store,
                                  std::optional<std::string> answer = std::nullopt) {
    auto panel = std::make_unique<FakePanel>();
    // The launch reads the store at once, so the earlier values have to be in place before it.
    for (const auto& [key, value] : store) {
        panel->platform.settings.set(key, value);
    }
    panel->platform.fetchAnswers.push_back(std::move(answer));
    panel->controller.applicationDidFinishLaunching();
    return panel;
}

// The download runs to its end, then the main thread runs what it queued.
void finishDownload(FakePanel& panel) {
    // The order matters: the fetch queues its main-thread call when it ends, so draining the main
    // queue first would leave that call waiting.
    panel.platform.runBackground();
    panel.platform.drainMainQueue();
}

template <class T>
std::optional<T> valueOf(const Store& store, const std::string& key) {
    auto it = store.find(key);
    // A key that is missing and a key of another type both give nullopt. The type has to be tested
    // first, because std::get throws on a variant that holds something else.
    if (it == store.end() || !std::holds_alternative<T>(it->second)) {
        return std::nullopt;
    }
    return std::get<T>(it->second);
}

// Runs a hook at the moment the controller shows or hides the button, so a test can look at the
// state in the middle of a launch. The base class records the value first, so the hook sees it
// already set.
struct WatchingButton : FakeButton {
    void setHidden(bool value) override {
        FakeButton::setHidden(value);
        if (onHidden) {
            onHidden();
        }
    }
    std::function<void()> onHidden;
};

TEST(DonationReminder, LaunchStepRunsOnceAfterTheStoreOpensAndBeforeTheVersionLabel) {
    FakePanel panel;
    WatchingButton button;
    panel.controller.bDonate = &button;
    bool decided = false;
    button.onHidden = [&] {
        // Expectations inside a hook that never runs would pass unnoticed; the flag proves after
        // the launch that they were reached.
        decided = true;
        EXPECT_EQ(panel.platform.settingsOpened, 1);
        EXPECT_EQ(valueOf<int>(panel.platform.settings.saved(), "run"), 1);
        EXPECT_EQ(panel.versionLabel.sets, 0);
        EXPECT_EQ(panel.platform.backgroundStarts, 0);
    };
    panel.controller.applicationDidFinishLaunching();

    EXPECT_TRUE(decided);
    EXPECT_EQ(button.hidden, true);
    EXPECT_EQ(panel.versionLabel.value, "v1.4.3");
    EXPECT_EQ(panel.platform.backgroundStarts, 1);
    EXPECT_EQ(panel.platform.settings.synchronizeCount(), 1);
    // The launch goes on without waiting for the download.
    EXPECT_TRUE(panel.platform.fetches.empty());

    // Another launch step in the same process starts no second download.
    button.onHidden = nullptr;
    // The hook is switched off before this call because its checks, such as a run count of 1 and
    // no download yet, hold for the first step alone.
    panel.controller.launchReminder();
    EXPECT_EQ(panel.platform.backgroundStarts, 1);
    finishDownload(panel);
    EXPECT_EQ(panel.platform.fetches, Fields{"https://www.kavex.com/nag.html"});
}

TEST(DonationReminder, LaunchCountsDecidesTheButtonAndWhetherToDownload) {
    struct Case {
        const char* name;
        Store store;
        int run;
        bool downloads;
        bool hidden;
    };
    // Field 1 of this list says 3, but the launch goes by the stored "nag" key. Without that key
    // the interval is 5, which is why run 5 is due below.
    const Fields ok = reminder("OK");
    // A download is due when no list is stored or when the new run count is a multiple of the
    // interval: with nag 3, run 6 is due and 7 is not, and -5 counts as a multiple of 5. A stored
    // donated flag rules it out in both cases. The button needs a list of at least eight fields
    // whose word isn't NONE, whether or not the user has donated.
    const Case cases[] = {
        {"empty store", {}, 1, true, true},
        {"nag 3, run 5", {{"run", 5}, {"nag", 3}, {"nagInfo", ok}}, 6, true, false},
        {"nag 3, run 6", {{"run", 6}, {"nag", 3}, {"nagInfo", ok}}, 7, false, false},
        {"stored NONE", {{"run", 4}, {"nagInfo", reminder("NONE")}}, 5, true, true},
        {"another word", {{"run", 1}, {"nagInfo", reminder("LATER")}}, 2, false, false},
        {"donated, no file", {{"donated", true}}, 1, false, true},
        {"donated, file due", {{"run", 4}, {"donated", true}, {"nagInfo", ok}}, 5, false, false},
        {"7 fields stored", {{"run", 1}, {"nagInfo", Fields(7, "OK")}}, 2, false, true},
        {"8 fields stored",
         {{"run", 1}, {"nagInfo", reminder("OK", "3", ThanksPage, {})}},
         2,
         false,
         false},
        {"not a list", {{"run", 1}, {"nagInfo", std::string("text")}}, 2, true, true},
        {"negative run", {{"run", -6}, {"nagInfo", ok}}, -5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = launch(c.store);
        // Read from saved(), so the launch must have written the new count itself and not left it
        // for a later save.
        EXPECT_EQ(valueOf<int>(panel->platform.settings.saved(), "run"), c.run);
        EXPECT_EQ(panel->platform.settings.synchronizeCount(), 1);
        EXPECT_EQ(panel->platform.backgroundStarts, c.downloads ? 1 : 0);
        EXPECT_EQ(panel->donateButton.hidden, c.hidden);
    }
}

TEST(DonationReminder, DownloadsFollowTheIntervalOverManyLaunches) {
    struct Case {
        const char* name;
        Store start;
        int launches;
        std::vector<int> downloadRuns;
    };
    const Fields ok = reminder("OK");
    // An interval of zero or less falls back to 5, which also avoids a division by zero. Starting
    // from run 4 with nag 3, the launches are 5, 6 and 7, and just 6 is due. With nothing stored,
    // each failed download leaves the store without a list, so the next launch tries again.
    const Case cases[] = {
        {"nag 0", {{"nag", 0}, {"nagInfo", ok}}, 15, {5, 10, 15}},
        {"nag -2", {{"nag", -2}, {"nagInfo", ok}}, 15, {5, 10, 15}},
        {"nag 3 from run 5", {{"run", 4}, {"nag", 3}, {"nagInfo", ok}}, 3, {6}},
        {"nothing stored yet", {}, 3, {1, 2, 3}},
        {"donated", {{"donated", true}, {"nagInfo", ok}}, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store = c.start;
        std::vector<int> downloads;
        const int firstRun = valueOf<int>(store, "run").value_or(0) + 1;
        for (int i = 0; i < c.launches; ++i) {
            auto panel = launch(store);  // every download fails: the stored file stays
            if (panel->platform.backgroundStarts == 1) {
                downloads.push_back(firstRun + i);
            }
            finishDownload(*panel);
            // values() also carries what no synchronize has written yet, as if the store had saved
            // on its own before the process ended.
            store = panel->platform.settings.values();
            EXPECT_EQ(valueOf<int>(store, "run"), firstRun + i);
        }
        EXPECT_EQ(downloads, c.downloadRuns);
    }
}

TEST(DonationReminder, DownloadHoldsEveryCutStoresLongFilesAndShowsTheAlertOnOK) {
    struct Case {
        const char* name;
        std::optional<std::string> answer;
        // Empty text is cut into a list of one empty field, while a failed fetch leaves no list at
        // all, so the two need different expectations.
        std::optional<Fields> held;
        bool stored;
        bool alert;
    };
    const Fields nine = reminder("OK");
    const Fields eight = reminder("OK", "3", ThanksPage, {});
    const Fields seven(eight.begin(), eight.begin() + 7);
    // The word is compared whole: a trailing line break or lower case keeps the alert away, though
    // the list is long enough to be stored.
    const Fields lineBreak = reminder("OK\n", "3", ThanksPage, {});
    const Case cases[] = {
        {"9 fields, OK", joined(nine), nine, true, true},
        {"8 fields, OK", joined(eight), eight, true, true},
        {"7 fields", joined(seven), seven, false, false},
        {"OK and a line break", joined(lineBreak), lineBreak, true, false},
        {"NONE", joined(reminder("NONE")), reminder("NONE"), true, false},
        {"another word", joined(reminder("ok")), reminder("ok"), true, false},
        {"no separator", std::string("<html>Not here</html>"), Fields{"<html>Not here</html>"},
         false, false},
        {"empty text", std::string(), Fields{""}, false, false},
        {"failed fetch", std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = launch({}, c.answer);
        FakePlatform& platform = panel->platform;
        // The download's thread only fetches: it hands the list over in one queued call.
        platform.runBackground();
        // The launch's own synchronize is the one counted here. Nothing of the download may reach
        // the controller or the store until the main queue runs.
        EXPECT_EQ(panel->controller.nagInfo, std::nullopt);
        EXPECT_EQ(valueOf<Fields>(platform.settings.values(), "nagInfo"), std::nullopt);
        EXPECT_EQ(platform.settings.synchronizeCount(), 1);
        EXPECT_EQ(platform.mainQueue.size(), 1u);
        platform.drainMainQueue();

        EXPECT_EQ(panel->controller.nagInfo, c.held);
        const Store saved = platform.settings.saved();
        EXPECT_EQ(valueOf<Fields>(saved, "nagInfo"), c.stored ? c.held : std::nullopt);
        EXPECT_EQ(platform.settings.synchronizeCount(), c.stored ? 2 : 1);
        // The button keeps what the launch gave it.
        EXPECT_EQ(panel->donateButton.hidden, true);

        ASSERT_EQ(platform.alerts.size(), c.alert ? 1u : 0u);
        const std::optional<int> nag = valueOf<int>(platform.settings.values(), "nag");
        // Without an alert the interval stays unset, and there is no recorded alert for the checks
        // below to look at.
        if (!c.alert) {
            EXPECT_EQ(nag, std::nullopt);
            continue;
        }
        const RecordedAlert& alert = platform.alerts[0];
        EXPECT_EQ(alert.content.title, (*c.held)[2]);
        EXPECT_EQ(alert.content.message, (*c.held)[3]);
        EXPECT_EQ(alert.content.cancelButtonTitle, (*c.held)[4]);
        EXPECT_EQ(alert.content.otherButtonTitles, Fields{(*c.held)[5]});
        EXPECT_FALSE(alert.content.ownTexts);  // the site's texts, never translated
        EXPECT_EQ(alert.delegate, static_cast<AlertDelegate*>(&panel->controller));
        EXPECT_EQ(nag, 3);
        // The interval is left for the store's own next save.
        EXPECT_EQ(valueOf<int>(platform.settings.saved(), "nag"), std::nullopt);
        EXPECT_EQ(platform.settings.synchronizeCount(), 2);
    }
}

TEST(DonationReminder, TheAlertSetsTheIntervalFromTheLeadingNumberOfField1) {
    struct Case {
        std::string field1;
        int nag;
        int nextDownloadRun;
    };
    // Leading blanks are skipped and reading stops at the first character that isn't part of the
    // number, so "  12abc" gives 12. Text without a number gives 0. Both 0 and -4 are stored as
    // they are, and the next launches use 5 in their place.
    const Case cases[] = {
        {"  12abc", 12, 12},
        {"abc", 0, 5},
        {"-4", -4, 5},
        {"2\n", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field1);
        auto first = launch({}, joined(reminder("OK", c.field1)));
        finishDownload(*first);
        Store store = first->platform.settings.values();
        EXPECT_EQ(valueOf<int>(store, "nag"), c.nag);
        int next = 0;
        // Run 1 was the launch that showed the alert. The later downloads fail, so the interval it
        // stored stays in force, and the loop ends at the first run that downloads.
        for (int run = 2; run <= 12 && next == 0; ++run) {
            auto panel = launch(store);
            if (panel->platform.backgroundStarts == 1) {
                next = run;
            }
            finishDownload(*panel);
            store = panel->platform.settings.values();
        }
        EXPECT_EQ(next, c.nextDownloadRun);
    }
}

TEST(DonationReminder, TheButtonFollowsOnlyTheFileStoredAtLaunch) {
    // Stored NONE: hidden for the whole process even though the download brings OK.
    auto none = launch({{"run", 4}, {"nagInfo", reminder("NONE")}}, joined(reminder("OK")));
    finishDownload(*none);
    EXPECT_EQ(none->donateButton.hidden, true);
    EXPECT_EQ(none->platform.alerts.size(), 1u);

    // Stored OK, download brings NONE: shown now, hidden from the next launch on.
    auto ok = launch({{"run", 4}, {"nagInfo", reminder("OK")}}, joined(reminder("NONE")));
    finishDownload(*ok);
    EXPECT_EQ(ok->donateButton.hidden, false);
    EXPECT_TRUE(ok->platform.alerts.empty());
    // The stored list now has NONE as its word, and this launch is the first to read it.
    auto next = launch(ok->platform.settings.values());
    EXPECT_EQ(next->donateButton.hidden, true);
}

TEST(DonationReminder, DonateOpensAnOpenableField6OrNothingAndAlwaysStoresDonated) {
    struct Case {
        const char* name;
        Store store;
        std::optional<std::string> answer;
        Fields opened;
    };
    const Fields stored = reminder("LATER", "3", "https://www.kavex.com/stored");
    auto withPage = [](const std::string& page) { return joined(reminder("LATER", "3", page)); };
    // Seven fields are enough to hold a page at index 6, though one too few for the list to be
    // stored.
    const Fields seven = Fields{"0", "1", "2", "3", "4", "5", "https://www.kavex.com/seven"};
    // What counts is the list held when the user donates. Run 2 downloads nothing, so the stored
    // page is used; run 5 downloads, and a failed fetch replaces the held list with none, which
    // leads to the default page even though a list is still stored.
    const Case cases[] = {
        // Fewer than 7 fields: only then the default page.
        {"nothing held", {}, std::nullopt, {DefaultPage}},
        {"6 fields downloaded", {}, joined(Fields(seven.begin(), seven.end() - 1)), {DefaultPage}},
        {"stored, download fails", {{"run", 4}, {"nagInfo", stored}}, std::nullopt, {DefaultPage}},
        // A field 6 that the system may have.
        {"7 fields downloaded", {}, joined(seven), {"https://www.kavex.com/seven"}},
        {"stored, no download",
         {{"run", 1}, {"nagInfo", stored}},
         std::nullopt,
         {"https://www.kavex.com/stored"}},
        {"stored, new file", {{"run", 4}, {"nagInfo", stored}}, withPage(ThanksPage), {ThanksPage}},
        {"mail", {}, withPage("mailto:donate@kavex.com"), {"mailto:donate@kavex.com"}},
        {"http, capitals", {}, withPage("HTTP://Kavex.com/a%20b"), {"HTTP://Kavex.com/a%20b"}},
        // A refused field 6 opens nothing, and never the default page in its place.
        {"javascript", {}, withPage("javascript:alert(1)"), {}},
        {"file", {}, withPage("file:///etc/passwd"), {}},
        {"data", {}, withPage("data:text/html,hello"), {}},
        {"custom scheme", {}, withPage("kavex://pay"), {}},
        {"no host", {}, withPage("https:///pay"), {}},
        {"space inside", {}, withPage("https://www.kavex.com/a b"), {}},
        {"bad escape", {}, withPage("https://www.kavex.com/%zz"), {}},
        {"not an address", {}, withPage("thanks"), {}},
        {"empty", {}, withPage(""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = launch(c.store, c.answer);
        finishDownload(*panel);
        // The count before donating is 1 or 2, depending on whether the download was stored, so
        // the check measures the one added save.
        const int synchronized = panel->platform.settings.synchronizeCount();
        panel->controller.donate();
        EXPECT_EQ(panel->platform.opened, c.opened);
        EXPECT_EQ(valueOf<bool>(panel->platform.settings.saved(), "donated"), true);
        EXPECT_EQ(panel->platform.settings.synchronizeCount(), synchronized + 1);
        // The controller keeps the value it read at launch; the stored flag takes effect when the
        // next launch reads it.
        EXPECT_FALSE(panel->controller.donated);
    }
    // A stored file whose download then fails still shows the button.
    auto failed = launch({{"run", 4}, {"nagInfo", stored}});
    finishDownload(*failed);
    EXPECT_EQ(failed->donateButton.hidden, false);
}

TEST(DonationReminder, TheDefaultPageJoinsTheBuildSettingsAsTheyAre) {
    FakePanel panel;
    panel.platform.buildSettings[BuildSetting::PaymentPageBase] = "http://127.0.0.1:8080";
    panel.platform.buildSettings[BuildSetting::DonationAccount] = "pay+kavex@example.org";
    // The download is started but not run, so no list is held and donating falls back to the
    // default page.
    panel.controller.applicationDidFinishLaunching();
    panel.controller.donate();
    EXPECT_EQ(panel.platform.opened,
              Fields{"http://127.0.0.1:8080/cgi-bin/webscr?cmd=_xclick&business="
                     "pay+kavex@example.org&lc=US&item_name=Kavex2%20-%20Mirror%20Kavex%20-%20"
                     "Thanks%20for%20your%20donation%21"});
}

TEST(DonationReminder, OnlyTheAlertsSecondButtonDonates) {
    // 0 is the cancel button and 1 the single other button, Donate. -1 and 2 belong to no button
    // and must neither open a page nor store the flag.
    for (int index : {0, 1, -1, 2}) {
        SCOPED_TRACE(index);
        auto panel = launch({}, joined(reminder("OK")));
        finishDownload(*panel);
        ASSERT_EQ(panel->platform.alerts.size(), 1u);
        panel->platform.alerts[0].delegate->clickedButtonAtIndex(index);
        const bool donates = index == 1;
        EXPECT_EQ(panel->platform.opened, donates ? Fields{ThanksPage} : Fields{});
        EXPECT_EQ(valueOf<bool>(panel->platform.settings.saved(), "donated"),
                  donates ? std::optional<bool>(true) : std::nullopt);
    }
}

TEST(DonationReminder, DonatingDuringADownloadEndsRemindersFromTheNextLaunchOn) {
    auto panel = launch({}, joined(reminder("OK")));
    panel->controller.donate();
    EXPECT_EQ(valueOf<bool>(panel->platform.settings.saved(), "donated"), true);
    // The running download still reminds: the process keeps what it read at launch.
    finishDownload(*panel);
    EXPECT_EQ(panel->platform.alerts.size(), 1u);

    Store store = panel->platform.settings.values();
    // The alert stored an interval of 3, so runs 3 and 6 would download if the donated flag didn't
    // prevent it. An answer is ready in each launch, so a download that did start would bring up
    // an alert.
    for (int run = 2; run <= 6; ++run) {
        auto next = launch(store, joined(reminder("OK")));
        EXPECT_EQ(next->platform.backgroundStarts, 0);
        // The button follows the stored file; the launches still count.
        EXPECT_EQ(next->donateButton.hidden, false);
        EXPECT_EQ(valueOf<int>(next->platform.settings.saved(), "run"), run);
        finishDownload(*next);
        EXPECT_TRUE(next->platform.alerts.empty());
        store = next->platform.settings.values();
    }
}

}  // namespace
}  // namespace kavex::test
