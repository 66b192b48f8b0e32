// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The reminder file and every decision taken on it: the cut, its leading number, and the launch
// step, download, alert and donate driven on a recording platform, with both the stored state
// and the downloaded text taken from the input.
//
// Input: byte 0 flags, bytes 1-4 stored "run", 5-8 stored "nag" (little-endian), byte 9 the
// length of the stored file, then the stored file and, after it, the downloaded text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "app/KavexTunerViewController.h"
#include "reminder/ReminderFile.h"
#include "tests/support/FakePlatform.h"

namespace {

using kavex::NagSeparator;
using Fields = std::vector<std::string>;
using Value = kavex::test::FakeSettings::Value;

// From the fake platform's build settings.
constexpr const char* ReminderAddress = "https://www.kavex.com/nag.html";
// The page expected when the held list is missing or has fewer than seven fields.
constexpr const char* DefaultPage =
    "https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&business=donate@kavex.com&lc=US&item_name="
    "Kavex2%20-%20Mirror%20Kavex%20-%20Thanks%20for%20your%20donation%21";

// Aborting makes the fuzzer record the current input as a crash, so every broken expectation can
// be replayed.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "reminder: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

std::size_t separatorCount(std::string_view text) {
    std::size_t count = 0;
    // Resumes behind the whole separator, so matches never overlap. This needs a separator of at
    // least one character, or the search would stay in place.
    for (std::size_t at = text.find(NagSeparator); at != std::string_view::npos;
         at = text.find(NagSeparator, at + NagSeparator.size())) {
        ++count;
    }
    return count;
}

// Checks the cut by its properties instead of a second implementation: the field count, no
// separator left inside a field, and a join that restores the text. An empty text therefore has to
// give exactly one empty field.
void checkCut(std::string_view text) {
    const Fields fields = kavex::cutReminderFile(text);
    check(fields.size() == separatorCount(text) + 1, "fields are not separators + 1");
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        check(fields[i].find(NagSeparator) == std::string::npos, "a field holds a separator");
        if (i > 0) {
            joined += NagSeparator;
        }
        joined += fields[i];
    }
    check(joined == text, "joined fields differ from the text");
}

// What strtoll makes of the text in base 10, clamped to int: the reading the panel promises. An
// embedded NUL ends the digits for both.
int referenceLeadingInt(std::string_view text) {
    // strtoll needs a terminator, which a string_view does not promise.
    const std::string copy(text);
    // Without leading digits this is 0. A number too long even for long long saturates at its
    // limit, so it still ends up clamped to the right end of int.
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// Little-endian: 01 02 00 00 reads as 513. Each byte is widened to unsigned before its shift,
// because a high byte of 0x80 or more would otherwise be shifted into the sign bit of an int.
std::uint32_t readWord(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Field 7 is the eighth, so a missing list or one of seven fields or fewer matches no word.
bool commandWord(const std::optional<Fields>& fields, const char* word) {
    return fields && fields->size() > 7 && (*fields)[7] == word;
}

using Store = std::map<std::string, Value>;

// A missing key gives nullopt, which compares unequal to every stored value, so the checks can
// tell "not stored" from "stored as something else".
std::optional<Value> valueOf(const Store& store, const std::string& key) {
    auto it = store.find(key);
    return it == store.end() ? std::nullopt : std::optional(it->second);
}

// Plays one process life on a fresh platform: launch, download if due, alert if due, then the
// user's answer. Each phase works out its expectation from the input and the phases before it,
// then compares it with what the controller did.
void driveController(const std::uint8_t* data, std::size_t size) {
    if (size < 10) {
        return;
    }
    const std::uint8_t flags = data[0];
    const bool donated = (flags & 1) != 0;
    const bool storeFile = (flags & 2) != 0;
    const bool fetchFails = (flags & 4) != 0;
    const bool runOfWrongType = (flags & 8) != 0;
    const bool fileOfWrongType = (flags & 16) != 0;
    // Bits 5 and 6 of the flags: 0x20 gives 1, 0x60 gives 3.
    const int answer = (flags >> 5) & 3;  // 0 and 1: alert button index, 2: other, 3: donate
    const int storedRun = static_cast<int>(readWord(data + 1));
    const int storedNag = static_cast<int>(readWord(data + 5));
    const std::string_view rest(reinterpret_cast<const char*>(data + 10), size - 10);
    // The length byte may promise more than there is: with 200 announced and 50 bytes left, the
    // stored file takes all 50 and the downloaded text is empty.
    const std::size_t storedLength = std::min<std::size_t>(data[9], rest.size());
    const std::string_view storedText = rest.substr(0, storedLength);
    const std::string_view fetchedText = rest.substr(storedLength);

    kavex::test::FakePlatform platform;
    kavex::ServiceLink link(1);
    kavex::KavexTunerViewController controller(platform, link);
    kavex::test::FakeButton donateButton{-1};
    controller.bDonate = &donateButton;

    auto& settings = platform.settings;
    if (donated) {
        settings.set("donated", true);
    }
    if (runOfWrongType) {
        settings.set("run", std::string("run"));
    } else {
        settings.set("run", storedRun);
    }
    settings.set("nag", storedNag);
    // Stays empty for a value of the wrong type too: the controller is expected to treat a plain
    // string under "nagInfo" as no file at all.
    std::optional<Fields> stored;
    if (storeFile && fileOfWrongType) {
        settings.set("nagInfo", std::string(storedText));
    } else if (storeFile) {
        stored = kavex::cutReminderFile(storedText);
        settings.set("nagInfo", *stored);
    }
    if (!fetchFails) {
        platform.fetchAnswers.push_back(std::string(fetchedText));
    }

    // The launch step.
    controller.applicationDidFinishLaunching();
    // A "run" of the wrong type counts as 0, so this launch is the first. The sum is unsigned
    // because a stored INT_MAX has to wrap to INT_MIN without signed overflow.
    const int run =
        runOfWrongType ? 1 : static_cast<int>(static_cast<std::uint32_t>(storedRun) + 1u);
    check(valueOf(settings.saved(), "run") == Value(run),
          "the launch is not counted and written through");
    check(controller.nagInfo == stored, "the held fields are not the stored ones");
    check(controller.donated == donated, "donated is not the stored mark");
    const bool hidden = !stored || stored->size() <= 7 || commandWord(stored, "NONE");
    check(donateButton.hidden == hidden, "the donate button's visibility");
    // Zero and negative intervals fall back to 5, which also keeps the remainder below defined.
    // With nag 3, run 6 downloads and run 7 does not; without stored fields every launch downloads
    // until the user has donated.
    const int interval = storedNag > 0 ? storedNag : 5;
    const bool downloads = !donated && (!stored || run % interval == 0);
    check(platform.background.size() == (downloads ? 1u : 0u), "the download decision");
    check(platform.exits.empty() && platform.alerts.empty() && platform.opened.empty(),
          "the launch step did more than it should");

    // The download.
    std::optional<Fields> fetched;
    if (downloads) {
        // Both the live and the saved value are kept, to show later that a short or failed
        // download changed neither.
        const auto valueBefore = valueOf(settings.values(), "nagInfo");
        const auto savedBefore = valueOf(settings.saved(), "nagInfo");
        platform.runBackground();
        check(platform.fetches.size() == 1 && platform.fetches[0] == ReminderAddress,
              "the reminder file's address");
        // The download's thread only fetches and cuts: the main thread takes the list over in
        // one queued call.
        check(platform.mainQueue.size() == 1 && controller.nagInfo == stored &&
                  valueOf(settings.values(), "nagInfo") == valueBefore,
              "the download's thread does more than hand its list over");
        // Taken off the queue before it runs, so that whatever the queue holds afterwards was put
        // there by this call.
        auto handOver = std::move(platform.mainQueue.front());
        platform.mainQueue.pop_front();
        handOver();
        if (!fetchFails) {
            fetched = kavex::cutReminderFile(fetchedText);
        }
        // A failed download leaves the controller with no fields, even if it held stored ones
        // before.
        check(controller.nagInfo == fetched, "the download does not hold its fields");
        if (fetched && fetched->size() > 7) {
            check(valueOf(settings.saved(), "nagInfo") == Value(*fetched),
                  "a long file is not written through");
        } else {
            check(valueOf(settings.values(), "nagInfo") == valueBefore &&
                      valueOf(settings.saved(), "nagInfo") == savedBefore,
                  "a short file or a failed download is stored");
        }
        const bool alerts = commandWord(fetched, "OK") && !donated;
        check(platform.mainQueue.size() == (alerts ? 1u : 0u), "the alert decision");
    }

    // The alert.
    if (!platform.mainQueue.empty()) {
        auto nag = std::move(platform.mainQueue.front());
        platform.mainQueue.pop_front();
        nag();
        check(platform.alerts.size() == 1, "no alert");
        const auto& [alert, delegate] = platform.alerts[0];
        // After a download the queue holds a call only if field 7 reads "OK", so the list has at
        // least eight fields and the indexes used here exist.
        const Fields& f = *fetched;
        check(alert.title == f[2] && alert.message == f[3] && alert.cancelButtonTitle == f[4] &&
                  alert.otherButtonTitles == Fields{f[5]},
              "the alert's texts");
        check(delegate == &controller, "the alert's delegate");
        check(valueOf(settings.values(), "nag") == Value(kavex::leadingInt(f[1])),
              "the interval from field 1");
    }

    // The user's answer: a button of the alert, or the donate button.
    const int syncsBefore = settings.synchronizeCount();
    if (answer == 3) {
        controller.donate();
    } else {
        // Answer 2 becomes a negative index: flags 0x40 give 64 - 256 = -192, which is neither
        // button.
        controller.clickedButtonAtIndex(answer == 2 ? static_cast<int>(flags) - 256 : answer);
    }
    const bool donates = answer == 3 || answer == 1;
    // After a download the fetched list counts even when the fetch failed; the stored one is no
    // longer consulted.
    const std::optional<Fields>& held = downloads ? fetched : stored;
    // Seven fields are enough for a donation page, while the command word and saving need eight.
    const bool hasField6 = held && held->size() >= 7;
    // A refused field 6 opens nothing; the default page stands in only when there is no field 6.
    const bool opens = donates && (!hasField6 || kavex::isOpenableAddress((*held)[6]));
    check(platform.opened.size() == (opens ? 1u : 0u),
          "the donation page opens once, or not at all");
    if (opens) {
        check(platform.opened[0] == (hasField6 ? (*held)[6] : DefaultPage),
              "donate opens neither an openable field 6 nor, without one, the default page");
    }
    if (donates) {
        check(valueOf(settings.saved(), "donated") == Value(true) &&
                  settings.synchronizeCount() == syncsBefore + 1,
              "donated is not written through");
        // The mark is only stored; the controller keeps the value it read at launch.
        check(controller.donated == donated, "donated changes within the process");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The whole input, header bytes included, first serves as plain text, so inputs too short for
    // the controller still test the cut and the number.
    checkCut(text);
    if (kavex::leadingInt(text) != referenceLeadingInt(text)) {
        fail("leadingInt differs from strtoll");
    }
    driveController(data, size);
    return 0;
}
