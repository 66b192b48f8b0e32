// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A platform that records every call: delayed calls run on a manual clock, settings live in
// memory, fetches answer from a script.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/KavexTunerViewController.h"
#include "platform/Platform.h"
#include "service/Command.h"
#include "tests/support/Loopback.h"

namespace kavex::test {

// One sequence of the calls that outlets, settings and platform saw, for tests of their order.
// Outlets and settings write to it only when the panel wires them to one.
class CallTrace {
public:
    void add(std::string step) {
        std::lock_guard guard(lock_);
        steps_.push_back(std::move(step));
    }
    std::vector<std::string> steps() {
        std::lock_guard guard(lock_);
        return steps_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> steps_;
};

// The standard colours by name, any other as its components.
std::string colourName(const Color& color);

class FakeButton : public Button {
public:
    explicit FakeButton(int tag = 0) : tagValue(tag) {}
    int tag() const override { return tagValue; }
    void setTitleColor(Color color) override {
        titleColor = color;
        ++colorSets;
        if (trace != nullptr) {
            trace->add("colour " + std::to_string(tagValue) + " " + colourName(color));
        }
    }
    void setHidden(bool value) override {
        hidden = value;
        if (trace != nullptr) {
            trace->add("button " + std::to_string(tagValue) + (value ? " hidden" : " shown"));
        }
    }
    void addLiftTarget(LiftTarget* target) override {
        ++liftRegistrationCalls;
        liftTargets.insert(target);
    }
    // The finger lifts: every registered target hears it once.
    void release() {
        for (LiftTarget* target : liftTargets) {
            target->lifted(this);
        }
    }

    int tagValue;
    std::optional<Color> titleColor;
    int colorSets = 0;
    std::optional<bool> hidden;
    int liftRegistrationCalls = 0;
    std::set<LiftTarget*> liftTargets;
    CallTrace* trace = nullptr;
};

class FakeLabel : public Label {
public:
    void setText(const std::string& text) override {
        value = text;
        ++sets;
        if (trace != nullptr) {
            trace->add("label " + text);
        }
    }
    std::string text() const override { return value; }
    void setHidden(bool isHidden) override { hidden = isHidden; }
    std::string value;
    int sets = 0;
    std::optional<bool> hidden;
    CallTrace* trace = nullptr;
};

class FakeView : public View {
public:
    CGRect frame() const override { return frameValue; }
    void setFrame(const CGRect& frame) override { frameValue = frame; }
    void addSubview(View* child) override;
    void removeFromSuperview() override;
    bool hasSuperview() const override { return superview != nullptr; }

    CGRect frameValue{};
    FakeView* superview = nullptr;
    std::vector<FakeView*> subviews;  // bottom to top
};

class FakeWebView : public WebView {
public:
    void setDelegate(WebViewDelegate* d) override { delegate = d; }
    void loadAddress(const std::string& address) override { loads.push_back(address); }
    void loadHTMLString(const std::string& html) override { htmls.push_back(html); }

    WebViewDelegate* delegate = nullptr;
    std::vector<std::string> loads;
    std::vector<std::string> htmls;
};

class FakeSettings : public Settings {
public:
    using Value = std::variant<bool, int, std::vector<std::string>, std::string>;

    bool boolForKey(const std::string& key) override;
    void setBool(const std::string& key, bool value) override;
    int integerForKey(const std::string& key) override;
    void setInteger(const std::string& key, int value) override;
    std::optional<std::vector<std::string>> arrayForKey(const std::string& key) override;
    void setArray(const std::string& key, const std::vector<std::string>& value) override;
    bool synchronize() override;
    bool beginExclusive() override {
        if (trace != nullptr) {
            trace->add("begin exclusive");
        }
        return true;
    }
    void endExclusive() override {
        if (trace != nullptr) {
            trace->add("end exclusive");
        }
    }

    void set(const std::string& key, Value value);
    bool has(const std::string& key);
    // The values as they were at the last synchronize.
    std::map<std::string, Value> saved();
    // The values as they are now: what the next launch finds once the store saves on its own.
    std::map<std::string, Value> values();
    int synchronizeCount();

    CallTrace* trace = nullptr;

private:
    std::mutex lock_;
    std::map<std::string, Value> values_;
    std::map<std::string, Value> saved_;
    int synchronizes_ = 0;
};

struct RecordedAlert {
    AlertSpec content;
    AlertDelegate* delegate = nullptr;
};

struct RecordedAnimation {
    View* view = nullptr;
    Transition transition = Transition::None;
    double seconds = 0;
};

class FakePlatform : public Platform {
public:
    void log(const std::string& line) override {
        logs.push_back(line);
        trace.add("log " + line);
    }
    void makeKeyAndVisible(View* window) override {
        shownWindows.push_back(window);
        trace.add("show window");
    }
    Settings& standardUserDefaults() override {
        ++settingsOpened;
        trace.add("open settings");
        return settings;
    }
    void after(double seconds, std::function<void()> fn) override;
    void inBackground(std::function<void()> fn) override;
    void onMainThread(std::function<void()> fn) override;
    void showAlert(const AlertSpec& alert, AlertDelegate* delegate) override {
        alerts.push_back({alert, delegate});
    }
    void openAddress(const std::string& address) override { opened.push_back(address); }
    void setIconBadge(int number) override { badges.push_back(number); }
    std::string deviceIdentifier() override {
        trace.add("device identifier");
        return deviceId;
    }
    void exit(int status) override { exits.push_back(status); }
    void postNotification(const std::string& name) override;
    std::optional<std::string> fetchText(const std::string& address) override;
    void animate(View* view, Transition transition, double seconds,
                 const std::function<void()>& changes) override {
        animations.push_back({view, transition, seconds});
        changes();
    }
    std::string buildSetting(BuildSetting setting) override;

    // The manual clock: runs every delayed call that comes due within the next seconds, in
    // order of due time, then what the main thread has queued.
    void advance(double seconds);
    double now() const { return clock; }
    std::size_t pendingCalls() const { return timers.size(); }
    // Runs the background calls started so far, on this thread.
    void runBackground();
    void drainMainQueue();

    CallTrace trace;
    std::vector<std::string> logs;
    std::vector<View*> shownWindows;
    int settingsOpened = 0;
    FakeSettings settings;
    std::vector<RecordedAlert> alerts;
    std::vector<std::string> opened;
    std::vector<int> badges;
    std::vector<int> exits;
    std::vector<std::pair<double, std::string>> notifications;  // at clock time
    std::vector<RecordedAnimation> animations;
    std::vector<std::string> fetches;
    // Answers in order; an empty optional is a failed fetch. With none left, fetches fail.
    std::deque<std::optional<std::string>> fetchAnswers;
    std::map<BuildSetting, std::string> buildSettings{
        {BuildSetting::InfoSiteBase, "https://www.kavex.com"},
        {BuildSetting::PaymentPageBase, "https://www.paypal.com"},
        {BuildSetting::DonationAccount, "donate@kavex.com"},
        {BuildSetting::BannedDeviceIdentifier, ""},
    };
    std::string deviceId = "0123456789abcdef0123456789abcdef01234567";
    std::vector<std::function<void()>> background;
    std::deque<std::function<void()>> mainQueue;
    int backgroundStarts = 0;

private:
    struct Timer {
        double due;
        unsigned long sequence;
        std::function<void()> fn;
    };
    double clock = 0;
    unsigned long sequence = 0;
    std::vector<Timer> timers;
    std::mutex queueLock;
};

// A controller wired to fake outlets as the layout would wire it.
struct FakePanel {
    // Only failed exchanges and those that run into the bound hold the live refresh off, so
    // that counts of refreshes do not depend on the machine's load; slowAfter says otherwise.
    // Without a port, the link's is one where nothing listens.
    explicit FakePanel(std::optional<std::uint16_t> port = std::nullopt,
                       std::chrono::milliseconds slowAfter = ServiceLink::exchangeBound);

    ClosedPort nobody;
    FakePlatform platform;
    ServiceLink link;
    KavexTunerViewController controller{platform, link};
    FakeView window, mainView, sizeView, infoView;
    FakeWebView webView;
    FakeLabel modeLabel, versionLabel, reachabilityLine;
    std::vector<std::unique_ptr<FakeButton>> commandButtons;  // by tag, 0 to 21
    FakeButton donateButton{-1};

    FakeButton& button(int tag) { return *commandButtons.at(static_cast<std::size_t>(tag)); }
};

}  // namespace kavex::test
