#include "app/KavexTunerViewController.h"

namespace kavex {

void KavexTunerViewController::info() {
    const std::string base = platform.buildSetting("InfoSiteBase");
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

bool KavexTunerViewController::shouldStartLoadWithRequest(WebView* /*webView*/,
                                                          const std::string& address,
                                                          unsigned /*navigationType*/) {
    if (address.find("back.html") != std::string::npos) {
        platform.animate(mainView, Transition::FlipFromLeft, 1.0, [this] {
            if (infoView != nullptr) {
                infoView->removeFromSuperview();
            }
        });
        return false;
    }
    if (address.starts_with("mailto:")) {
        platform.openAddress(address);
        return false;
    }
    if (address.starts_with(platform.buildSetting("InfoSiteBase") + "/info")) {
        return true;
    }
    platform.openAddress(address);
    return false;
}

void KavexTunerViewController::didFailLoadWithError(WebView* /*webView*/,
                                                    const std::string& /*error*/) {
    if (webView != nullptr) {
        webView->loadHTMLString("Internet required.");
    }
}

}  // namespace kavex
