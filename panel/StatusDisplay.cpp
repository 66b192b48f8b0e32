// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/KavexTunerViewController.h"
#include "platform/OwnTexts.h"

namespace kavex {

namespace {

constexpr const char* ServiceNotReachable =
    KAVEX_TRANSLATE_NOOP("KavexTuner", "Kavex2 service not reachable");

}  // namespace

// Reads the status first, because both the reachability line and the button colours are taken from
// what that exchange left in link.
void KavexTunerViewController::updateStatus(RefreshSender sender) {
    link.readStatus();
    showReachability();
    const TunerStatus& s = link.status;
    // The off and on buttons test the same field in opposite ways, so one is green and the other
    // red: on = 1 gives a red bOff and a green bOn.
    colorButton(bOff, s.on == 0);
    colorButton(bOn, s.on != 0);
    colorButton(bTrace, s.trace != 0);
    colorButton(bSplit, s.split != 0);
    colorButton(bAuto, s.autoSwitch != 0);
    colorButton(bMirror, s.mirror != 0);
    colorButton(bVideo, s.video != 0);
    colorButton(bApp, s.orientationPolicy == PolicyApp);
    colorButton(bPhone, s.orientationPolicy == PolicyPhone);
    colorButton(bLocked, s.orientationPolicy == PolicyLocked);
    colorButton(bFlip, s.flip != 0);
    // The periodic refresh passes None and so recolours the buttons without rewriting the frame
    // text.
    if (sender == RefreshSender::None || modeLabel == nullptr) {
        return;
    }
    modeLabel->setText(frameLabel(storedFrame(s, offset != 0)));
}

void KavexTunerViewController::showReachability() {
    if (reachabilityLine == nullptr) {
        return;
    }
    const bool reachable = link.lastExchangeSucceeded();
    // Repeated failures find the text already in place and do not set it again.
    if (!reachable && reachabilityLine->text() != ServiceNotReachable) {
        reachabilityLine->setText(ServiceNotReachable);
    }
    reachabilityLine->setHidden(reachable);
}

// A button that does not exist yet is skipped; any nonzero truth, negative included, gives green.
void KavexTunerViewController::colorButton(Button* button, std::int8_t truth) {
    if (button == nullptr) {
        return;
    }
    button->setTitleColor(truth != 0 ? Color::greenColor() : Color::redColor());
}

}  // namespace kavex
