// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/FakePlatform.h"

#include <algorithm>

namespace kavex::test {

std::string colourName(const Color& color) {
    if (color == Color::greenColor()) {
        return "green";
    }
    if (color == Color::redColor()) {
        return "red";
    }
    // Components come out as red, green, blue, alpha with commas and no spaces; a traced
    // FakeButton puts this text after its tag.
    return std::to_string(color.red) + "," + std::to_string(color.green) + "," +
           std::to_string(color.blue) + "," + std::to_string(color.alpha);
}

// Puts child on top of this view. A child that already sits in a view, this one included, is taken
// out there first, so it is listed once and has one parent. The links are plain pointers; no view
// owns another here.
void FakeView::addSubview(View* child) {
    // The cast is unchecked, so a child must be a FakeView.
    auto* fake = static_cast<FakeView*>(child);
    if (fake->superview != nullptr) {
        fake->removeFromSuperview();
    }
    fake->superview = this;
    subviews.push_back(fake);
}

void FakeView::removeFromSuperview() {
    if (superview == nullptr) {
        return;
    }
    auto& siblings = superview->subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    superview = nullptr;
}

// Reads across types: a stored int is true unless it is 0, so 2 gives true. A missing key, a list
// or a string gives false.
bool FakeSettings::boolForKey(const std::string& key) {
    if (trace != nullptr) {
        // Traced before lock_ is taken, as in the other traced methods, so the lock of the
        // settings and that of the trace are not held together.
        trace->add("read " + key);
    }
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        return false;
    }
    if (auto* b = std::get_if<bool>(&it->second)) {
        return *b;
    }
    if (auto* i = std::get_if<int>(&it->second)) {
        return *i != 0;
    }
    return false;
}

void FakeSettings::setBool(const std::string& key, bool value) {
    set(key, value);
}

// A stored bool reads as 1 or 0. A missing key gives 0 just as a stored 0 does; has() tells them
// apart, and adds nothing to the trace.
int FakeSettings::integerForKey(const std::string& key) {
    if (trace != nullptr) {
        trace->add("read " + key);
    }
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        return 0;
    }
    if (auto* i = std::get_if<int>(&it->second)) {
        return *i;
    }
    if (auto* b = std::get_if<bool>(&it->second)) {
        return *b ? 1 : 0;
    }
    return 0;
}

void FakeSettings::setInteger(const std::string& key, int value) {
    set(key, value);
}

// Nothing is converted here: a value of another type counts as missing. A stored empty list comes
// back as an empty list, not as nullopt.
std::optional<std::vector<std::string>> FakeSettings::arrayForKey(const std::string& key) {
    if (trace != nullptr) {
        trace->add("read " + key);
    }
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (auto* list = std::get_if<std::vector<std::string>>(&it->second)) {
        return *list;
    }
    return std::nullopt;
}

void FakeSettings::setArray(const std::string& key, const std::vector<std::string>& value) {
    set(key, value);
}

bool FakeSettings::synchronize() {
    if (trace != nullptr) {
        trace->add("synchronize");
    }
    std::lock_guard guard(lock_);
    // Replaces the whole snapshot, so a later write shows in values() but not in saved() until the
    // next synchronize.
    saved_ = values_;
    ++synchronizes_;
    return true;
}

// The typed setters all end here, which gives each write one trace entry. The new value also
// replaces the old type: an integer set over a bool leaves an int.
void FakeSettings::set(const std::string& key, Value value) {
    if (trace != nullptr) {
        trace->add("write " + key);
    }
    std::lock_guard guard(lock_);
    values_[key] = std::move(value);
}

bool FakeSettings::has(const std::string& key) {
    std::lock_guard guard(lock_);
    return values_.count(key) != 0;
}

std::map<std::string, FakeSettings::Value> FakeSettings::saved() {
    std::lock_guard guard(lock_);
    return saved_;
}

std::map<std::string, FakeSettings::Value> FakeSettings::values() {
    std::lock_guard guard(lock_);
    return values_;
}

int FakeSettings::synchronizeCount() {
    std::lock_guard guard(lock_);
    return synchronizes_;
}

void FakePlatform::after(double seconds, std::function<void()> fn) {
    // The delay is traced with six decimals: 0.5 gives "after 0.500000".
    trace.add("after " + std::to_string(seconds));
    // Even a delay of 0 only queues the call; it runs in the next advance().
    timers.push_back({clock + seconds, sequence++, std::move(fn)});
}

void FakePlatform::inBackground(std::function<void()> fn) {
    ++backgroundStarts;
    trace.add("in background");
    background.push_back(std::move(fn));
}

void FakePlatform::onMainThread(std::function<void()> fn) {
    // This queue has a lock, so another thread may post while the test's thread drains it. The
    // timers and the background list have none.
    std::lock_guard guard(queueLock);
    mainQueue.push_back(std::move(fn));
}

void FakePlatform::postNotification(const std::string& name) {
    notifications.emplace_back(clock, name);
}

std::optional<std::string> FakePlatform::fetchText(const std::string& address) {
    fetches.push_back(address);
    if (fetchAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = fetchAnswers.front();
    // One answer is used up per fetch, whatever the address; a queued nullopt is used up too.
    fetchAnswers.pop_front();
    return answer;
}

std::string FakePlatform::buildSetting(BuildSetting setting) {
    trace.add("build setting " + std::string(name(setting)));
    auto it = buildSettings.find(setting);
    return it == buildSettings.end() ? std::string() : it->second;
}

// With the clock at 0, advance(1) runs a call due at 0.4; if that asks for another 0.4 later, the
// call due at 0.8 runs too, while one due at 1.2 stays pending.
void FakePlatform::advance(double seconds) {
    // A small tolerance so that 0.1 s steps that add up to 1.2 s land where a person expects.
    const double end = clock + seconds + 1e-9;
    for (;;) {
        drainMainQueue();
        // The list is unsorted and any call may add to it, so the earliest timer is looked for
        // anew each round.
        auto next =
            std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
                // Equal due times run in the order in which they were asked for.
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
        if (next == timers.end() || next->due > end) {
            break;
        }
        // Taken out before it runs, because the call may use after(), and growing the vector would
        // invalidate next.
        Timer timer = std::move(*next);
        timers.erase(next);
        clock = std::max(clock, timer.due);
        timer.fn();
    }
    // The tolerance comes off again, so it does not add up over many calls; max keeps the clock
    // from going back behind a timer that ran within it.
    clock = std::max(clock, end - 1e-9);
    drainMainQueue();
}

void FakePlatform::runBackground() {
    // The list is emptied first, so background work started by one of these calls waits for the
    // next runBackground().
    auto calls = std::move(background);
    background.clear();
    for (auto& call : calls) {
        call();
    }
}

void FakePlatform::drainMainQueue() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard guard(queueLock);
            if (mainQueue.empty()) {
                return;
            }
            fn = std::move(mainQueue.front());
            mainQueue.pop_front();
        }
        // Runs outside the lock, so that fn can post again without a deadlock; what it posts runs
        // in this same drain.
        fn();
    }
}

FakePanel::FakePanel(std::optional<std::uint16_t> port, std::chrono::milliseconds slowAfter)
    : link(port.value_or(nobody.port()), slowAfter) {
    for (int tag = 0; tag < CommandCount; ++tag) {
        // Pushed in order of tag, so that the index is the tag, which button() relies on.
        commandButtons.push_back(std::make_unique<FakeButton>(tag));
    }
    mainView.frameValue = {0, 0, 320, 480};
    sizeView.frameValue = {0, 0, 320, 480};
    KavexTunerViewController& c = controller;
    c.window = &window;
    c.mainView = &mainView;
    c.webView = &webView;
    c.infoView = &infoView;
    c.sizeView = &sizeView;
    c.modeLabel = &modeLabel;
    c.versionLabel = &versionLabel;
    c.reachabilityLine = &reachabilityLine;
    c.bOff = &button(TagOff);
    c.bOn = &button(TagOn);
    c.bTrace = &button(TagTrace);
    c.bMirror = &button(TagMirror);
    c.bVideo = &button(TagVideo);
    c.bApp = &button(TagApp);
    c.bPhone = &button(TagPhone);
    c.bLocked = &button(TagLocked);
    c.bSplit = &button(TagSplit);
    c.bAuto = &button(TagAuto);
    c.bFlip = &button(TagFlip);
    c.bDonate = &donateButton;
    webView.setDelegate(&c);
    for (auto& commandButton : commandButtons) {
        // Only the outlets wired here and the settings write to the trace; modeLabel and
        // reachabilityLine stay silent.
        commandButton->trace = &platform.trace;
    }
    platform.settings.trace = &platform.trace;
    versionLabel.trace = &platform.trace;
    donateButton.trace = &platform.trace;
}

}  // namespace kavex::test
