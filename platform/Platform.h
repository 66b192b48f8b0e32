// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The one interface the panel's logic calls. qt/ implements it for the desktop and the
// handheld; tests/support/FakePlatform records every call.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"

namespace kavex {

// What the build fixes for the panel; each has an environment variable that overrides it.
enum class BuildSetting {
    InfoSiteBase,            // scheme and host of the maker's site
    PaymentPageBase,         // scheme and host of the payment page
    DonationAccount,         // the payee's account
    BannedDeviceIdentifier,  // the one device that may not run the panel, or empty
};

// The setting's name as the build spells it; its environment variable is made from it.
constexpr std::string_view name(BuildSetting setting) {
    switch (setting) {
        case BuildSetting::InfoSiteBase:
            return "InfoSiteBase";
        case BuildSetting::PaymentPageBase:
            return "PaymentPageBase";
        case BuildSetting::DonationAccount:
            return "DonationAccount";
        case BuildSetting::BannedDeviceIdentifier:
            return "BannedDeviceIdentifier";
    }
    return {};
}

class Button;

// Whoever wants a held button's release: the controller.
class LiftTarget {
public:
    virtual ~LiftTarget() = default;
    virtual void lifted(Button* sender) = 0;
};

class Button {
public:
    virtual ~Button() = default;
    virtual int tag() const = 0;
    // Title colour for the normal control state only.
    virtual void setTitleColor(Color color) = 0;
    virtual void setHidden(bool hidden) = 0;
    // Registers target for the end of a touch on this button. Registering the same target again
    // leaves one registration, so each release brings one call.
    virtual void addLiftTarget(LiftTarget* target) = 0;
};

class Label {
public:
    virtual ~Label() = default;
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
    // A hidden label keeps its place in the layout.
    virtual void setHidden(bool hidden) = 0;
};

class View {
public:
    virtual ~View() = default;
    // In the parent's coordinates.
    virtual CGRect frame() const = 0;
    virtual void setFrame(const CGRect& frame) = 0;
    // Puts child on top of this view's subviews and shows it.
    virtual void addSubview(View* child) = 0;
    // Takes this view out of the tree; it keeps its state and can be added again.
    virtual void removeFromSuperview() = 0;
    virtual bool hasSuperview() const = 0;
};

class WebView;

// The platform's navigation types, as the web view passes them to its delegate. The web view
// reports a link or a form as such only when the user's own tap or key started it.
enum NavigationType : unsigned {
    NavigationTypeLinkClicked = 0,
    NavigationTypeFormSubmitted = 1,
    NavigationTypeBackForward = 2,
    NavigationTypeReload = 3,
    NavigationTypeFormResubmitted = 4,
    NavigationTypeOther = 5,
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every main-frame page load; true loads it in place.
    virtual bool shouldStartLoadWithRequest(WebView* webView, const std::string& address,
                                            unsigned navigationType) = 0;
    virtual void didFailLoadWithError(WebView* webView, const std::string& error) = 0;
    // The user left the page by the platform's own way back (its Back control, Escape).
    virtual void webViewDidRequestBack(WebView* /*webView*/) {}
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual void setDelegate(WebViewDelegate* delegate) = 0;
    virtual void loadAddress(const std::string& address) = 0;
    // Shown as it stands; does not pass through the delegate's link rule.
    virtual void loadHTMLString(const std::string& html) = 0;
};

// The touches of one event that began, moved or ended, in the platform's own order.
class TouchSet {
public:
    TouchSet() = default;
    // Locations in the coordinates of the view that delivers the set.
    TouchSet(std::vector<CGPoint> locations, const View* /*view*/)
        : locations_(std::move(locations)) {}

    std::size_t count() const { return locations_.size(); }
    // The member that "any member" picks: the first.
    std::size_t anyObject() const { return 0; }
    // Every location is taken in the view that delivered the set; another view is not asked for.
    CGPoint locationInView(std::size_t member, const View* /*view*/) const {
        return locations_.at(member);
    }

private:
    std::vector<CGPoint> locations_;
};

// The event that carried a touch set; passed along, never examined.
struct TouchEvent {};

// The platform's drawing modes; the panel only strokes.
enum class PathMode { Stroke = 2 };

class DrawingContext {
public:
    virtual ~DrawingContext() = default;
    virtual void setStrokeColor(Color color) = 0;
    virtual void setLineWidth(float width) = 0;
    virtual void addArc(float centreX, float centreY, float radius, float startAngle,
                        float endAngle, int clockwise) = 0;
    virtual void drawPath(PathMode mode) = 0;
};

// The platform's flip transitions.
enum class Transition { None = 0, FlipFromLeft = 1, FlipFromRight = 2 };

class AlertDelegate {
public:
    virtual ~AlertDelegate() = default;
    virtual void clickedButtonAtIndex(int index) = 0;
};

struct AlertSpec {
    std::string title;
    std::string message;
    std::string cancelButtonTitle;               // index 0
    std::vector<std::string> otherButtonTitles;  // index 1 on
    // The panel's own texts are shown in the user's language; others (the reminder file's, which
    // come from the maker's site) exactly as they are.
    bool ownTexts = false;
};

// Per-user key-value store, used on the main thread only; a write is visible to later reads at
// once.
class Settings {
public:
    virtual ~Settings() = default;
    virtual bool boolForKey(const std::string& key) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual int integerForKey(const std::string& key) = 0;
    virtual void setInteger(const std::string& key, int value) = 0;
    // None when absent or when the stored value is not a list of strings.
    virtual std::optional<std::vector<std::string>> arrayForKey(const std::string& key) = 0;
    virtual void setArray(const std::string& key, const std::vector<std::string>& value) = 0;
    // Saves everything changed so far before it returns; false when the save failed.
    virtual bool synchronize() = 0;

    // A read, change and write-through that no other process using the same store interleaves:
    // begin waits for the others (for a bounded time) and then sees what they saved; end lets
    // them in. A store that only this process uses needs neither. Gives false when the others
    // could not be waited out; the work then goes on unguarded.
    virtual bool beginExclusive() { return true; }
    virtual void endExclusive() {}
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual void log(const std::string& line) = 0;
    // Makes the window the key window and shows it.
    virtual void makeKeyAndVisible(View* window) = 0;
    virtual Settings& standardUserDefaults() = 0;

    // Runs fn once on the main thread after the delay; never withdrawn.
    virtual void after(double seconds, std::function<void()> fn) = 0;
    // Runs fn on a new thread and returns at once.
    virtual void inBackground(std::function<void()> fn) = 0;
    // Queues fn on the main thread and returns at once; queued calls run in order.
    virtual void onMainThread(std::function<void()> fn) = 0;

    // Never blocks the event loop. A null delegate: the buttons only close the alert.
    virtual void showAlert(const AlertSpec& alert, AlertDelegate* delegate) = 0;
    // Hands an address to the system's browser or mail program.
    virtual void openAddress(const std::string& address) = 0;
    virtual void setIconBadge(int number) = 0;
    // 40 lower-case hexadecimal digits.
    virtual std::string deviceIdentifier() = 0;
    virtual void exit(int status) = 0;
    // A system-wide named notification without payload; returns at once, reports nothing.
    virtual void postNotification(const std::string& name) = 0;
    // The whole text at an address, or none on any failure. Blocks: never on the main thread.
    virtual std::optional<std::string> fetchText(const std::string& address) = 0;

    // Shows the changes made by fn on view with a transition over the given time.
    virtual void animate(View* view, Transition transition, double seconds,
                         const std::function<void()>& changes) = 0;

    // A build setting, or the environment variable of the same upper-case name when set.
    virtual std::string buildSetting(BuildSetting setting) = 0;
};

}  // namespace kavex
