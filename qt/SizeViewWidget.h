// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

#include "frame/SizeView.h"
#include "qt/QtViews.h"

class QLabel;
class QPushButton;
class QTouchEvent;

namespace kavex::qt {

// The calibration surface on Qt: splits each touch event into the points that began, moved
// and ended, and hands them to the SizeView logic; a mouse drag is one finger. Beside the
// circle it shows its instruction, the frame it places and the panel's reachability line.
class SizeViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit SizeViewWidget(QWidget* parent = nullptr);
    ~SizeViewWidget() override;

    // What the view is painted on; a text above it that changes often paints it itself.
    static QColor background() { return {20, 20, 28}; }

    // The room the reference circle takes from the view's top left corner, in points: its
    // stroke and a margin to what stands beside or under it.
    static constexpr qreal CircleMargin = 3.5;
    static constexpr QSizeF CircleRoom{
        ReferenceCircle::strokeBounds().x + ReferenceCircle::strokeBounds().width + CircleMargin,
        ReferenceCircle::strokeBounds().y + ReferenceCircle::strokeBounds().height + CircleMargin};

    // Points per pixel is 1, except on a view too small for the circle: there the view shows its
    // points smaller, and a touch's location is taken in points all the same.
    void setScale(qreal scale);
    qreal scale() const { return scale_; }
    // Where the circle's stroke lies, in the widget's own pixels.
    QRectF circleBounds() const;

    SizeView& sizeView() { return sizeView_; }
    QtView& view() { return view_; }

    // The instruction and the readout, placed with the layout's Done; the words of the panel's
    // reachability line show here too, since the view covers it.
    void addTexts(QPushButton& done, QLabel& reachabilityLine);
    QLabel* instructions() const { return instructions_; }
    QLabel* readout() const { return readout_; }
    // The panel's line showed or hid.
    void showReachability();
    // The frame of the orientation in force, as the owner's record has it.
    void showFrame();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool handleTouch(QTouchEvent* touch);
    bool landsOnControl(const QTouchEvent& touch) const;
    CGPoint toPoint(const QPointF& position) const;
    void cancelTouches();
    void placeCalibrationText();
    void showFrameSoon();

    SizeView sizeView_;
    QtView view_{this};
    // Points handed on as begun and not yet ended, by id, at their last location: only these
    // are handed on as moved or ended, so that every end matches a beginning.
    std::map<int, CGPoint> active_;
    qreal scale_ = 1;
    bool mouseDown_ = false;
    CGPoint mouseLocation_{};
    QPointer<QPushButton> done_;
    QPointer<QLabel> reachabilityLine_;
    QPointer<QLabel> instructions_;
    QPointer<QLabel> readout_;
    // The words of the panel's reachability line, in the calibration view that covers it.
    QPointer<QLabel> reachability_;
    std::unique_ptr<FramePacedRepaint> readoutRepaint_;
    bool frameUpdateQueued_ = false;
};

}  // namespace kavex::qt
