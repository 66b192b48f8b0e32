// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <cstdint>
#include <limits>

#include "app/KavexTunerViewController.h"
#include "platform/OwnTexts.h"

namespace kavex {

namespace {

// Truncation toward zero that saturates instead of overflowing (NaN gives 0), then the
// magnitude; kept in 64 bits so that the most negative value has one too.
std::int64_t truncatedMagnitude(float value) {
    std::int32_t whole;
    if (value != value) {
        whole = 0;
    } else if (value >= 2147483648.0f) {
        whole = std::numeric_limits<std::int32_t>::max();
    } else if (value <= -2147483648.0f) {
        whole = std::numeric_limits<std::int32_t>::min();
    } else {
        whole = static_cast<std::int32_t>(value);
    }
    return whole < 0 ? -static_cast<std::int64_t>(whole) : whole;
}

// The origin moves by half the size change, taken in double and rounded back to float.
float recentre(float origin, float size, float size0) {
    const float change = size - size0;
    return static_cast<float>(static_cast<double>(origin) + static_cast<double>(change) * -0.5);
}

}  // namespace

// Sends the frame for the current orientation, keeps it as the stored one and shows it.
void KavexTunerViewController::updateFrame(CGRect frame) {
    link.sendFrame(offset != 0, frame);
    showReachability();
    storedFrame(link.status, offset != 0) = frame;
    if (modeLabel != nullptr) {
        modeLabel->setText(frameLabel(frame));
    }
}

void KavexTunerViewController::touchesBegan(const TouchSet& touches, const TouchEvent& event,
                                            const View* view) {
    touchesActive += static_cast<int>(touches.count());
    if (touches.count() > 0) {
        lastPoint = touches.locationInView(touches.anyObject(), view);
    }
    touchesMoved(touches, event, view);
}

void KavexTunerViewController::touchesMoved(const TouchSet& touches, const TouchEvent& /*event*/,
                                            const View* view) {
    const CGRect& stored = storedFrame(link.status, offset != 0);
    float x = stored.x;
    float y = stored.y;
    float w = stored.width;
    float h = stored.height;
    const float w0 = w;
    const float h0 = h;

    if (touches.count() > 1) {
        const CGPoint a = touches.locationInView(0, view);
        const CGPoint b = touches.locationInView(1, view);
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float px = pinchx;
        const float py = pinchy;
        const std::int64_t ix = truncatedMagnitude(px);
        const std::int64_t iy = truncatedMagnitude(py);
        if (ix > iy) {
            const float ratio = dx / px;
            w = w * ratio;
        } else if (py != 0.0f) {
            const float ratio = dy / py;
            h = h * ratio;
        }
        x = recentre(x, w, w0);
        y = recentre(y, h, h0);
        if (px != 0.0f || py != 0.0f) {
            updateFrame({x, y, w, h});
        }
        pinchx = dx;
        pinchy = dy;
    }

    if (touchesActive <= 1 && pinchx == 0.0f && pinchy == 0.0f && touches.count() > 0) {
        const CGPoint p = touches.locationInView(touches.anyObject(), view);
        x = (p.x - lastPoint.x) + x;
        y = (p.y - lastPoint.y) + y;
        updateFrame({x, y, w, h});
        lastPoint = p;
    }
}

void KavexTunerViewController::touchesEnded(const TouchSet& touches, const TouchEvent& event,
                                            const View* view) {
    touchesMoved(touches, event, view);
    endTouches(touches);
}

void KavexTunerViewController::touchesCancelled(const TouchSet& touches,
                                                const TouchEvent& /*event*/, const View* /*view*/) {
    // Counted down like an ended touch, without the final step, so gestures never lock up.
    endTouches(touches);
}

void KavexTunerViewController::stretchFrame(float ratio, bool height) {
    const CGRect& stored = storedFrame(link.status, offset != 0);
    const float w = height ? stored.width : stored.width * ratio;
    const float h = height ? stored.height * ratio : stored.height;
    updateFrame({recentre(stored.x, w, stored.width), recentre(stored.y, h, stored.height), w, h});
}

void KavexTunerViewController::moveFrame(float dx, float dy) {
    const CGRect& stored = storedFrame(link.status, offset != 0);
    updateFrame({stored.x + dx, stored.y + dy, stored.width, stored.height});
}

void KavexTunerViewController::endTouches(const TouchSet& touches) {
    touchesActive -= static_cast<int>(touches.count());
    if (touchesActive == 0) {
        pinchx = 0.0f;
        pinchy = 0.0f;
    }
}

}  // namespace kavex
