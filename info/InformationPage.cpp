// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/KavexTunerViewController.h"
#include "platform/OwnTexts.h"

namespace kavex {

void KavexTunerViewController::info() {
    const std::string base = platform.buildSetting(BuildSetting::InfoSiteBase);
    if (webView != nullptr) {
        webView->loadAddress(base + "/info13.html");
    }
    if (mainView == nullptr || infoView == nullptr) {
        return;
    }
    const CGRect main = mainView->frame();
    // A platform whose main view already has the landscape shape needs no exchange.
    const bool landscapeShaped = main.width > main.height;
    if (offset == 0 || landscapeShaped) {
        infoView->setFrame({0, 0, main.width, main.height});
    } else {
        infoView->setFrame({0, 0, main.height, main.width});
    }
    platform.animate(mainView, Transition::FlipFromRight, 1.0,
                     [this] { mainView->addSubview(infoView); });
}

namespace {

// Only a link or a form that the user's own tap started may reach the system.
bool userStarted(unsigned navigationType) {
    return navigationType == NavigationTypeLinkClicked ||
           navigationType == NavigationTypeFormSubmitted;
}

}  // namespace

void KavexTunerViewController::closeInfo() {
    if (infoView == nullptr || !infoView->hasSuperview()) {
        return;
    }
    platform.animate(mainView, Transition::FlipFromLeft, 1.0, [this] {
        if (infoView != nullptr) {
            infoView->removeFromSuperview();
        }
    });
}

bool KavexTunerViewController::shouldStartLoadWithRequest(WebView* /*webView*/,
                                                          const std::string& address,
                                                          unsigned navigationType) {
    if (address.find("back.html") != std::string::npos) {
        closeInfo();
        return false;
    }
    if (address.starts_with(platform.buildSetting(BuildSetting::InfoSiteBase) + "/info") &&
        !address.starts_with("mailto:")) {
        return true;
    }
    // A page's script never launches programs; the web view lets each tap start one at most.
    if (userStarted(navigationType)) {
        platform.openAddress(address);
    }
    return false;
}

void KavexTunerViewController::webViewDidRequestBack(WebView* /*webView*/) {
    closeInfo();
}

void KavexTunerViewController::didFailLoadWithError(WebView* /*webView*/,
                                                    const std::string& /*error*/) {
    if (webView != nullptr) {
        webView->loadHTMLString(KAVEX_TRANSLATE_NOOP("KavexTuner", "Internet required."));
    }
}

}  // namespace kavex
