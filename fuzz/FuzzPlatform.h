// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The least platform the controller runs on inside a fuzz target: settings in memory, calls
// queued for the target to run, every outward effect recorded.

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Platform.h"

namespace kavex::fuzz {

// Each key holds one value of one type, and a setter replaces both. A getter asked for another
// type answers as if the key were absent: after setInteger("k", 1), boolForKey("k") is false.
class MemorySettings : public Settings {
public:
    using Value = std::variant<bool, int, std::vector<std::string>, std::string>;

    bool boolForKey(const std::string& key) override {
        auto* value = find(key);
        // The type is checked before std::get, which throws when the variant holds another
        // alternative.
        return value != nullptr && std::holds_alternative<bool>(*value) && std::get<bool>(*value);
    }
    void setBool(const std::string& key, bool value) override { values[key] = value; }
    int integerForKey(const std::string& key) override {
        auto* value = find(key);
        return value != nullptr && std::holds_alternative<int>(*value) ? std::get<int>(*value) : 0;
    }
    void setInteger(const std::string& key, int value) override { values[key] = value; }
    std::optional<std::vector<std::string>> arrayForKey(const std::string& key) override {
        auto* value = find(key);
        if (value == nullptr || !std::holds_alternative<std::vector<std::string>>(*value)) {
            // An empty optional means absent or of another type; a stored empty array comes back
            // as an empty vector.
            return std::nullopt;
        }
        return std::get<std::vector<std::string>>(*value);
    }
    void setArray(const std::string& key, const std::vector<std::string>& value) override {
        values[key] = value;
    }
    bool synchronize() override {
        // Getters read values, so a change shows at once, but it reaches saved only here.
        // Comparing the two maps tells what has not been synchronized.
        saved = values;
        ++synchronizes;
        return true;
    }

    std::map<std::string, Value> values;
    std::map<std::string, Value> saved;
    int synchronizes = 0;

private:
    // Looks up without inserting, as operator[] would, so reading a key leaves the map unchanged.
    // The pointer holds until that key is erased.
    Value* find(const std::string& key) {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
};

class RecordingButton : public Button {
public:
    int tag() const override { return -1; }
    void setTitleColor(Color) override {}
    void setHidden(bool value) override { hidden = value; }
    void addLiftTarget(LiftTarget*) override {}
    // Empty until the first setHidden, which tells a button never touched from one explicitly
    // shown.
    std::optional<bool> hidden;
};

// Queued callbacks run only when the target takes them out and calls them, so it decides the order
// across the three queues, all on its own thread.
class FuzzPlatform : public Platform {
public:
    void log(const std::string&) override {}
    void makeKeyAndVisible(View*) override {}
    Settings& standardUserDefaults() override { return settings; }
    // The delay is dropped and the queue keeps call order: after(5, a) followed by after(1, b)
    // leaves a in front.
    void after(double, std::function<void()> fn) override { delayed.push_back(std::move(fn)); }
    void inBackground(std::function<void()> fn) override { background.push_back(std::move(fn)); }
    void onMainThread(std::function<void()> fn) override { mainQueue.push_back(std::move(fn)); }
    void showAlert(const AlertSpec& alert, AlertDelegate* delegate) override {
        // The delegate is kept as a plain pointer and not owned, so it must still be alive when
        // the target answers the alert through it.
        alerts.push_back({alert, delegate});
    }
    void openAddress(const std::string& address) override { opened.push_back(address); }
    void setIconBadge(int) override {}
    std::string deviceIdentifier() override { return std::string(40, '0'); }
    // Unlike a process exit this returns, so the caller's code after it still runs.
    void exit(int status) override { exits.push_back(status); }
    void postNotification(const std::string&) override {}
    // Answers at once, with the same fetchAnswer for every address until the target changes it;
    // while that is empty, each fetch yields no text.
    std::optional<std::string> fetchText(const std::string& address) override {
        fetches.push_back(address);
        return fetchAnswer;
    }
    void animate(View*, Transition, double, const std::function<void()>& changes) override {
        // Runs before animate returns, without passing through a queue, so the changes are in
        // place for the caller's next line.
        changes();
    }
    std::string buildSetting(const std::string& name) override {
        if (name == "InfoSiteBase") {
            return "https://site.test";
        }
        if (name == "PaymentPageBase") {
            return "https://pay.test";
        }
        if (name == "DonationAccount") {
            return "donate@site.test";
        }
        return {};
    }

    MemorySettings settings;
    std::optional<std::string> fetchAnswer;
    std::vector<std::string> fetches;
    std::deque<std::function<void()>> delayed, background, mainQueue;
    std::vector<std::pair<AlertSpec, AlertDelegate*>> alerts;
    std::vector<std::string> opened;
    std::vector<int> exits;
};

}  // namespace kavex::fuzz
