// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "service/ServiceLink.h"

namespace kavex {

// Who a status refresh names as its sender: no one, or the controller itself.
enum class RefreshSender { None, Controller };

// The panel's one controller: application delegate, view controller, web view delegate and
// reminder alert delegate. Each handler is defined in the folder of its feature.
class KavexTunerViewController : public LiftTarget, public WebViewDelegate, public AlertDelegate {
public:
    KavexTunerViewController(Platform& platformToUse, ServiceLink& linkToUse)
        : platform(platformToUse), link(linkToUse) {}

    // app/: launch, orientation, termination.
    void applicationDidFinishLaunching();
    bool shouldAutorotateToInterfaceOrientation(int interfaceOrientation);
    void applicationWillTerminate();
    // The window became visible, or was hidden or minimised.
    void windowVisibilityChanged(bool visible);
    // A live refresh is still due (the chain ends at the first turn after a hide).
    bool liveStatusPending() const { return liveStatusRunning; }

    // panel/: command buttons, their notifications and the status display.
    void notify(int tag);
    void pressed(Button* sender);
    void repeat();
    void lifted(Button* sender) override;
    // The sender is only a flag: none refreshes the colours, the controller also the label.
    void updateStatus(RefreshSender sender);
    void colorButton(Button* button, std::int8_t truth);
    // Shows or takes away the line that says the service does not answer, by the last exchange.
    void showReachability();

    // frame/: commit, gestures, calibration view.
    void updateFrame(CGRect frame);
    void touchesBegan(const TouchSet& touches, const TouchEvent& event, const View* view);
    void touchesMoved(const TouchSet& touches, const TouchEvent& event, const View* view);
    void touchesEnded(const TouchSet& touches, const TouchEvent& event, const View* view);
    // The platform gave up on these touches.
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event, const View* view);
    // Without fingers: one step of a stretch by ratio along one axis about the centre, and a
    // move by (dx, dy) points; each commits once.
    void stretchFrame(float ratio, bool height);
    void moveFrame(float dx, float dy);
    void size();
    void done();

    // info/: information page.
    void info();
    bool shouldStartLoadWithRequest(WebView* webView, const std::string& address,
                                    unsigned navigationType) override;
    void didFailLoadWithError(WebView* webView, const std::string& error) override;
    void webViewDidRequestBack(WebView* webView) override;
    // Turns the information page away, as its back link does.
    void closeInfo();

    // reminder/: donation reminder.
    void launchReminder();
    void fetchNag();
    void nag();
    void clickedButtonAtIndex(int index) override;
    void donate();

    // Outlets, bound by the layout. Non-owning.
    View* window = nullptr;
    WebView* webView = nullptr;
    View* infoView = nullptr;
    View* sizeView = nullptr;
    Label* modeLabel = nullptr;
    Label* versionLabel = nullptr;
    Label* reachabilityLine = nullptr;
    Button* bOff = nullptr;
    Button* bOn = nullptr;
    Button* bTrace = nullptr;
    Button* bMirror = nullptr;
    Button* bVideo = nullptr;
    Button* bApp = nullptr;
    Button* bPhone = nullptr;
    Button* bLocked = nullptr;
    Button* bSplit = nullptr;
    Button* bAuto = nullptr;
    Button* bFlip = nullptr;
    Button* bDonate = nullptr;

    // State.
    Button* pressedButton = nullptr;  // the button being held (tags 0 to 8)
    float pinchx = 0;
    float pinchy = 0;
    int orientation = 0;
    int offset = 0;  // 0 portrait, 4 landscape
    int touchesActive = 0;
    Settings* defaults = nullptr;
    CGPoint lastPoint{};
    std::optional<std::vector<std::string>> nagInfo;
    bool donated = false;

    // The controller's main view, the parent of the calibration view and the information page.
    View* mainView = nullptr;

    Platform& platform;
    ServiceLink& link;

    // While the window shows and no view covers the panel, the colours follow the service.
    static constexpr double liveStatusInterval = 1.0;
    // After an exchange that ran out its bound, the service is left alone this long.
    static constexpr double liveStatusHoldOff = 3.0;

private:
    void endTouches(const TouchSet& touches);
    void refreshLiveStatus();
    std::string defaultPaymentPage();

    // Only the newest repeat chain posts; an older pending repeat finds its number stale.
    unsigned repeatChain = 0;
    bool reminderStarted = false;
    bool windowVisible = false;
    bool liveStatusRunning = false;
    bool liveStatusHeldOff = false;
};

}  // namespace kavex
