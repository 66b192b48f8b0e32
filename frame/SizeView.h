// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Platform.h"

namespace kavex {

class KavexTunerViewController;

// The reference circle the calibration view draws, in the view's points.
struct ReferenceCircle {
    static constexpr CGPoint centre{160.0f, 150.0f};
    static constexpr float radius = 125.0f;
    static constexpr float lineWidth = 3.0f;

    // What the stroke covers: half the line either side of the circle.
    static constexpr CGRect strokeBounds() {
        const float reach = radius + lineWidth / 2;
        return {centre.x - reach, centre.y - reach, 2 * reach, 2 * reach};
    }
};

// The calibration view: draws the reference circle and forwards its touches to the owner,
// naming itself as the view the locations are taken in.
class SizeView {
public:
    void drawRect(DrawingContext& context, const CGRect& dirty) const;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) const;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) const;
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) const;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) const;

    KavexTunerViewController* owner = nullptr;
    // The platform view this object draws in; the locations of its touches are taken there.
    const View* self = nullptr;
};

}  // namespace kavex
