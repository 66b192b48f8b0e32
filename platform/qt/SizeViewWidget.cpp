/*
 * Connects the size view logic to Qt input and painting. Touch points and left-button drags both
 * end up as point sets in the same began, moved and ended calls, so the logic does not tell them
 * apart. Nothing is forwarded from a touch or a new press until the size view has an owner.
 * Painting lends the logic a drawing context that lasts for one paint event.
 */
#include "platform/qt/SizeViewWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <cmath>

namespace kavex::qt {

namespace {

class PainterContext : public DrawingContext {
public:
    explicit PainterContext(QPainter& painter) : painter_(painter) {}
    void setStrokeColor(Color color) override { pen_.setColor(toQColor(color)); }
    void setLineWidth(float width) override { pen_.setWidthF(width); }
    void addArc(float cx, float cy, float radius, float startAngle, float endAngle,
                int clockwise) override {
        // Angles in radians; with y pointing down, "clockwise" runs the other way round on
        // screen. A sweep of a whole turn or more is a full circle either way.
        const QRectF box(cx - radius, cy - radius, 2 * radius, 2 * radius);
        // Qt takes degrees that grow counter-clockwise, hence the minus signs. From 0 to pi/2 the
        // sweep is -90, which runs on screen from three o'clock down to six.
        const double start = -startAngle * 180.0 / M_PI;
        double sweep = -(endAngle - startAngle) * 180.0 / M_PI;
        if (clockwise != 0) {
            // The other way round to the same end point: for 0 to pi/2 the sweep becomes 360 - 90
            // = 270.
            sweep = 360.0 - std::fmod(-sweep, 360.0);
        }
        // Starts a new subpath, so that no line joins this arc to the one before.
        path_.arcMoveTo(box, start);
        // The limit lies just under 2 pi to allow for rounding. Without it a clockwise turn of
        // 6.28318 would leave a sweep near 0 and the circle would vanish.
        path_.arcTo(box, start, std::abs(endAngle - startAngle) >= 6.2831f ? -360.0 : sweep);
    }
    void drawPath(PathMode mode) override {
        if (mode == PathMode::Stroke || mode == PathMode::FillStroke) {
            painter_.strokePath(path_, pen_);
        }
        if (mode != PathMode::Stroke) {
            // There is no separate fill colour: the stroke colour fills too.
            painter_.fillPath(path_, pen_.color());
        }
        // The next drawing starts with an empty path, while the pen keeps its colour and width.
        path_ = QPainterPath();
    }

private:
    QPainter& painter_;
    QPen pen_{Qt::black};
    QPainterPath path_;
};

CGPoint toPoint(const QPointF& p) {
    return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

}  // namespace

SizeViewWidget::SizeViewWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt no longer clears the background, so paintEvent() must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    sizeView_.self = &view_;
}

bool SizeViewWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return handleTouch(event);
        default:
            return QWidget::event(event);
    }
}

bool SizeViewWidget::handleTouch(QEvent* event) {
    auto* touch = static_cast<QTouchEvent*>(event);
    if (sizeView_.owner == nullptr) {
        // Accepted even when unused: a refused TouchBegin would end the sequence and could come
        // back as mouse events.
        event->accept();
        return true;
    }
    const TouchEvent carried;
    if (event->type() == QEvent::TouchCancel) {
        std::vector<CGPoint> all;
        for (const QEventPoint& point : touch->points()) {
            if (point.state() != QEventPoint::Released) {
                all.push_back(toPoint(point.position()));
            }
        }
        if (!all.empty()) {
            sizeView_.touchesCancelled(TouchSet(std::move(all), &view_), carried);
        }
        event->accept();
        return true;
    }
    std::vector<CGPoint> began, moved, ended;
    for (const QEventPoint& point : touch->points()) {
        switch (point.state()) {
            case QEventPoint::Pressed:
                began.push_back(toPoint(point.position()));
                break;
            case QEventPoint::Updated:
                moved.push_back(toPoint(point.position()));
                break;
            case QEventPoint::Released:
                ended.push_back(toPoint(point.position()));
                break;
            default:  // stationary points changed nothing
                break;
        }
    }
    // One event can carry several states. With one finger pressed and another moved, touchesBegan
    // gets one point, then touchesMoved gets the other; an empty group makes no call.
    if (!began.empty()) {
        sizeView_.touchesBegan(TouchSet(std::move(began), &view_), carried);
    }
    if (!moved.empty()) {
        sizeView_.touchesMoved(TouchSet(std::move(moved), &view_), carried);
    }
    if (!ended.empty()) {
        sizeView_.touchesEnded(TouchSet(std::move(ended), &view_), carried);
    }
    event->accept();
    return true;
}

void SizeViewWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Has to come before drawRect(), or it would paint over the drawing.
    painter.fillRect(rect(), QColor(20, 20, 28));
    PainterContext context(painter);
    const CGRect dirty{0, 0, static_cast<float>(width()), static_cast<float>(height())};
    sizeView_.drawRect(context, dirty);
}

void SizeViewWidget::mousePressEvent(QMouseEvent* event) {
    // Mouse events synthesized from touches are skipped, or one finger would be reported twice.
    if (event->source() != Qt::MouseEventNotSynthesized || event->button() != Qt::LeftButton ||
        sizeView_.owner == nullptr) {
        return;
    }
    mouseDown_ = true;
    sizeView_.touchesBegan(TouchSet({toPoint(event->position())}, &view_), TouchEvent{});
}

void SizeViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!mouseDown_ || event->source() != Qt::MouseEventNotSynthesized) {
        return;
    }
    sizeView_.touchesMoved(TouchSet({toPoint(event->position())}, &view_), TouchEvent{});
}

void SizeViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button leaves the drag running; only the left one ends it.
    if (!mouseDown_ || event->button() != Qt::LeftButton ||
        event->source() != Qt::MouseEventNotSynthesized) {
        return;
    }
    mouseDown_ = false;
    sizeView_.touchesEnded(TouchSet({toPoint(event->position())}, &view_), TouchEvent{});
}

}  // namespace kavex::qt
