// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "frame/SizeView.h"

#include "app/KavexTunerViewController.h"

namespace kavex {

// The dirty rectangle is ignored, so each call strokes the whole circle.
void SizeView::drawRect(DrawingContext& context, const CGRect& /*dirty*/) const {
    context.setStrokeColor(Color::whiteColor());
    context.setLineWidth(ReferenceCircle::lineWidth);
    context.addArc(ReferenceCircle::centre.x, ReferenceCircle::centre.y, ReferenceCircle::radius,
                   0.0f, 6.2831855f, 1);
    context.drawPath(PathMode::Stroke);
}

// The owner is used without a null check, here and in the other three handlers, so it must be set
// before touches arrive.
void SizeView::touchesEnded(const TouchSet& touches, const TouchEvent& event) const {
    owner->touchesEnded(touches, event, self);
}

void SizeView::touchesMoved(const TouchSet& touches, const TouchEvent& event) const {
    owner->touchesMoved(touches, event, self);
}

void SizeView::touchesBegan(const TouchSet& touches, const TouchEvent& event) const {
    owner->touchesBegan(touches, event, self);
}

void SizeView::touchesCancelled(const TouchSet& touches, const TouchEvent& event) const {
    owner->touchesCancelled(touches, event, self);
}

void KavexTunerViewController::size() {
    if (mainView != nullptr && sizeView != nullptr) {
        mainView->addSubview(sizeView);
    }
}

// The main view isn't needed here, since the view detaches itself.
void KavexTunerViewController::done() {
    if (sizeView != nullptr) {
        sizeView->removeFromSuperview();
    }
}

}  // namespace kavex
