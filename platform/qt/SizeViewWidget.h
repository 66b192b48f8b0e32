#pragma once

#include <QWidget>

#include "frame/SizeView.h"
#include "platform/qt/QtViews.h"

namespace kavex::qt {

// The calibration surface on Qt: splits each touch event into the points that began, moved
// and ended, and hands them to the SizeView logic; a mouse drag is one finger.
class SizeViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit SizeViewWidget(QWidget* parent = nullptr);

    SizeView& sizeView() { return sizeView_; }
    QtView& view() { return view_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool handleTouch(QEvent* event);

    SizeView sizeView_;
    QtView view_{this};
    bool mouseDown_ = false;
};

}  // namespace kavex::qt
