// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/SizeViewWidget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTouchEvent>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/KavexTunerViewController.h"
#include "qt/CalibrationLayout.h"
#include "qt/TextFit.h"

namespace kavex::qt {

namespace {

// Arcs in the view's own coordinates, y pointing down.
class PainterContext : public DrawingContext {
public:
    explicit PainterContext(QPainter& painter) : painter_(painter) {}
    void setStrokeColor(Color color) override { pen_.setColor(toQColor(color)); }
    void setLineWidth(float width) override { pen_.setWidthF(width); }
    void addArc(float cx, float cy, float radius, float startAngle, float endAngle,
                int clockwise) override {
        // With y pointing down, a "clockwise" arc turns counter-clockwise on screen, which is
        // Qt's positive direction; a span of a whole turn or more is the full circle.
        constexpr double fullTurn = 2 * std::numbers::pi;
        constexpr double degrees = 180 / std::numbers::pi;
        // From 0 to pi/2 with clockwise 0, the amount is pi/2 and the turn -90 degrees. With
        // clockwise 1, -pi/2 is brought up to 3pi/2 and the turn is 270, the other way round to
        // the same end point. Equal angles give no arc.
        const double span = static_cast<double>(endAngle) - startAngle;
        double turn = 0;
        if (std::abs(span) >= fullTurn) {
            turn = clockwise != 0 ? 360 : -360;
        } else {
            double amount = std::fmod(clockwise != 0 ? -span : span, fullTurn);
            if (amount < 0) {
                amount += fullTurn;
            }
            turn = (clockwise != 0 ? amount : -amount) * degrees;
        }
        const QRectF box(cx - radius, cy - radius, 2 * radius, 2 * radius);
        // Angles grow clockwise on screen when y points down, but counter-clockwise in Qt, so the
        // start changes sign: pi/2, the bottom of the circle, becomes -90.
        const double start = -startAngle * degrees;
        // Without this move, arcTo would join the arc to the path's current position with a
        // straight line.
        path_.arcMoveTo(box, start);
        path_.arcTo(box, start, turn);
    }
    // Strokes whatever the mode says. The path starts afresh afterwards, or the next call would
    // draw these arcs again in its own colour and width.
    void drawPath(PathMode /*mode*/) override {
        painter_.strokePath(path_, pen_);
        path_ = QPainterPath();
    }

private:
    QPainter& painter_;
    QPen pen_{Qt::black};
    QPainterPath path_;
};

}  // namespace

// Turns widget pixels into the view's points, the inverse of the painter's scaling in paintEvent:
// at scale 2, pixel (100, 60) is point (50, 30). Everything handed to the gestures goes through
// here.
CGPoint SizeViewWidget::toPoint(const QPointF& position) const {
    const QPointF p = position / scale_;
    return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

void SizeViewWidget::setScale(qreal scale) {
    if (scale != scale_) {
        scale_ = scale;
        update();
    }
}

QRectF SizeViewWidget::circleBounds() const {
    const CGRect stroke = ReferenceCircle::strokeBounds();
    return {stroke.x * scale_, stroke.y * scale_, stroke.width * scale_, stroke.height * scale_};
}

SizeViewWidget::SizeViewWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt does not clear the ground before painting, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    sizeView_.self = &view_;
}

SizeViewWidget::~SizeViewWidget() = default;

// Creates the texts laid over the view as its children, so Qt deletes them with it; the button and
// the panel's line are only referred to. Until this has run, the placing and showing methods
// return early.
void SizeViewWidget::addTexts(QPushButton& done, QLabel& reachabilityLine) {
    done_ = &done;
    reachabilityLine_ = &reachabilityLine;
    instructions_ =
        new QLabel(QCoreApplication::translate(
                       "KavexTuner",
                       "One finger drags, two fingers stretch; arrows move (Shift: by 10); "
                       "Ctrl+wheel: width, Shift+wheel: height; Esc: done"),
                   this);
    instructions_->setObjectName(QStringLiteral("calibrationInstructions"));
    instructions_->setWordWrap(true);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("frameReadout"));
    readoutRepaint_ = std::make_unique<FramePacedRepaint>(readout_);
    // Both take the panel's light text from its palette; touches go through them to the view.
    for (QLabel* label : {instructions_.data(), readout_.data()}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The readout changes with every step of a drag: painted on the view's own colour, its
    // repaint leaves the view beneath alone.
    QPalette ground = readout_->palette();
    ground.setColor(QPalette::Window, background());
    readout_->setPalette(ground);
    readout_->setAutoFillBackground(true);
    // The panel's line is under the view: its words show here too, in the line's colours.
    reachability_ = new QLabel(reachabilityLine.text(), this);
    reachability_->setObjectName(QStringLiteral("calibrationReachability"));
    reachability_->setWordWrap(true);
    reachability_->setAlignment(Qt::AlignCenter);
    // Palette and font are taken over once, here; showReachability() later refreshes just the
    // words and whether they show.
    reachability_->setPalette(reachabilityLine.palette());
    reachability_->setFont(reachabilityLine.font());
    reachability_->setAutoFillBackground(true);
    reachability_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden until showReachability() has looked at the panel's line.
    reachability_->hide();
    setAccessibleName(QCoreApplication::translate("KavexTuner", "Calibration view"));
    setAccessibleDescription(QCoreApplication::translate(
        "KavexTuner",
        "Places the TV picture. Arrow keys move it by 1 point, with Shift by 10; Ctrl+wheel "
        "stretches the width, Shift+wheel the height; Escape or Done goes back to the panel."));
}

void SizeViewWidget::showReachability() {
    if (!reachability_ || !reachabilityLine_) {
        return;
    }
    reachability_->setText(reachabilityLine_->text());
    // isHidden() tells whether the line itself was hidden. isVisible() would also be false when
    // merely a parent of the line is hidden, and the words would then be missing here. This comes
    // before the placing, which reads the label's hidden state.
    reachability_->setVisible(!reachabilityLine_->isHidden());
    placeCalibrationText();
}

void SizeViewWidget::placeCalibrationText() {
    if (!instructions_ || !done_) {
        return;
    }
    // Goes first, since the room for the reachability text is measured from where this puts the
    // readout and Done.
    layOutCalibrationView(*this, *instructions_, *readout_, *done_);
    if (!reachability_) {
        return;
    }
    // Under the readout where there is room above Done; otherwise in the instruction's place,
    // since a view whose frames reach nobody has nothing to teach.
    const QRect readout = readout_->geometry();
    // Leaves 4 pixels free above and below the text. With the readout's bottom at 99 and Done's
    // top at 160 the room is 53: a text 40 high goes under the readout at y 103, one 60 high takes
    // the instruction's place.
    const int room = done_->geometry().top() - 4 - (readout.bottom() + 4);
    const int needed = reachability_->heightForWidth(readout.width());
    const bool under = needed <= room;
    if (under) {
        reachability_->setGeometry(readout.x(), readout.bottom() + 4, readout.width(), needed);
    } else {
        reachability_->setGeometry(instructions_->geometry());
    }
    // The instruction gives way only to a reachability text that shows in its place, and comes
    // back once that text is hidden or fits under the readout.
    instructions_->setVisible(under || reachability_->isHidden());
    fitLabelText(*reachability_);
    reachability_->raise();
}

void SizeViewWidget::showFrameSoon() {
    // After the event has reached the gestures.
    if (!frameUpdateQueued_) {
        frameUpdateQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the update, so that an event arriving later queues a new one.
                frameUpdateQueued_ = false;
                showFrame();
            },
            Qt::QueuedConnection);
    }
}

void SizeViewWidget::showFrame() {
    if (sizeView_.owner == nullptr || !readout_) {
        return;
    }
    const KavexTunerViewController& c = *sizeView_.owner;
    const QString text =
        QString::fromStdString(rectText(storedFrame(c.link.status, c.offset != 0)));
    // An unchanged text asks for no repaint. The repaint helper is made together with the readout,
    // so the check for the readout above covers it too.
    if (readout_->text() != text) {
        readoutRepaint_->setText(readout_, text);
    }
}

// Works in two passes: the first keeps the texts up to date, the second sends touches to
// handleTouch() and the rest to QWidget, which calls the mouse handlers. The readout is queued in
// the first pass because the gestures have not seen the event yet.
bool SizeViewWidget::event(QEvent* event) {
    // The texts follow the view's showing, its size and the frame its touches place.
    switch (event->type()) {
        case QEvent::Show:
            placeCalibrationText();
            showFrame();
            showReachability();
            break;
        case QEvent::Resize:
            placeCalibrationText();
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            showFrameSoon();
            break;
        default:
            break;
    }
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return handleTouch(static_cast<QTouchEvent*>(event));
        default:
            return QWidget::event(event);
    }
}

bool SizeViewWidget::landsOnControl(const QTouchEvent& touch) const {
    bool any = false;
    for (const QEventPoint& point : touch.points()) {
        if (point.state() == QEventPoint::Pressed) {
            // childAt() passes over widgets that are transparent for mouse events, so a finger on
            // one of the texts counts as on the view. One new finger off the controls is enough to
            // make the touch the view's.
            if (childAt(point.position().toPoint()) == nullptr) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

bool SizeViewWidget::handleTouch(QTouchEvent* touch) {
    // A touch that lands on a control of the view (the Done button) is the control's: left
    // unaccepted, Qt turns it into the mouse press the button understands.
    if (touch->type() == QEvent::TouchBegin && landsOnControl(*touch)) {
        touch->ignore();
        return false;
    }
    // An accepted touch begin brings the later updates of that touch here. Without an owner the
    // touch is still taken, but goes no further.
    touch->accept();
    if (sizeView_.owner == nullptr) {
        return true;
    }
    if (touch->type() == QEvent::TouchCancel) {
        cancelTouches();
        return true;
    }
    std::vector<CGPoint> began, moved, ended;
    for (const QEventPoint& point : touch->points()) {
        const CGPoint location = toPoint(point.position());
        switch (point.state()) {
            case QEventPoint::Pressed:
                // The last place of each finger is kept by its id, since cancelTouches() has no
                // event to read it from.
                active_[point.id()] = location;
                began.push_back(location);
                break;
            case QEventPoint::Updated:
                // A finger whose press was not recorded, or that has been cancelled since, is left
                // out here and at its release, so the gestures get no move or end without a
                // beginning.
                if (auto it = active_.find(point.id()); it != active_.end()) {
                    it->second = location;
                    moved.push_back(location);
                }
                break;
            case QEventPoint::Released:
                if (active_.erase(point.id()) != 0) {
                    ended.push_back(location);
                }
                break;
            default:  // a stationary point changed nothing
                break;
        }
    }
    const TouchEvent carried;
    // One event can carry several changes, passed on as began, moved, ended. If one finger lifts
    // while another moves, the gestures see the move while both still count as down.
    if (!began.empty()) {
        sizeView_.touchesBegan(TouchSet(std::move(began), &view_), carried);
    }
    if (!moved.empty()) {
        sizeView_.touchesMoved(TouchSet(std::move(moved), &view_), carried);
    }
    if (!ended.empty()) {
        sizeView_.touchesEnded(TouchSet(std::move(ended), &view_), carried);
    }
    return true;
}

// Gives up the fingers and a held mouse button together, at their last known places. The records
// are emptied even without an owner, so later moves and releases of the same press are ignored.
void SizeViewWidget::cancelTouches() {
    std::vector<CGPoint> cancelled;
    for (const auto& [id, location] : active_) {
        cancelled.push_back(location);
    }
    active_.clear();
    if (mouseDown_) {
        cancelled.push_back(mouseLocation_);
        mouseDown_ = false;
    }
    if (!cancelled.empty() && sizeView_.owner != nullptr) {
        sizeView_.touchesCancelled(TouchSet(std::move(cancelled), &view_), TouchEvent{});
    }
}

void SizeViewWidget::hideEvent(QHideEvent* event) {
    // Taken away under the fingers: the touches will not end here, so they are given up.
    cancelTouches();
    QWidget::hideEvent(event);
}

void SizeViewWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Filled in pixels, before the scaling; what follows is drawn in points.
    painter.fillRect(rect(), background());
    painter.scale(scale_, scale_);
    PainterContext context(painter);
    // The area passed on is the whole view in points, whatever part Qt asked for: 600 pixels at
    // scale 1.5 are 400 points.
    const CGRect dirty{0, 0, static_cast<float>(width() / scale_),
                       static_cast<float>(height() / scale_)};
    sizeView_.drawRect(context, dirty);
}

// Mouse events that Qt makes from touches are left out: the touches themselves came here.
void SizeViewWidget::mousePressEvent(QMouseEvent* event) {
    // The left button acts as a single finger. A second press while it is down is ignored, so
    // beginnings and ends stay paired.
    if (event->source() != Qt::MouseEventNotSynthesized || event->button() != Qt::LeftButton ||
        mouseDown_ || sizeView_.owner == nullptr) {
        return;
    }
    mouseDown_ = true;
    mouseLocation_ = toPoint(event->position());
    sizeView_.touchesBegan(TouchSet({mouseLocation_}, &view_), TouchEvent{});
}

void SizeViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!mouseDown_ || event->source() != Qt::MouseEventNotSynthesized) {
        return;
    }
    // Remembered so that hiding the view in mid-drag can cancel the press where it last was.
    mouseLocation_ = toPoint(event->position());
    sizeView_.touchesMoved(TouchSet({mouseLocation_}, &view_), TouchEvent{});
}

void SizeViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go of another button does not end the drag, and a release after a cancel finds
    // mouseDown_ false and reports nothing.
    if (!mouseDown_ || event->button() != Qt::LeftButton ||
        event->source() != Qt::MouseEventNotSynthesized) {
        return;
    }
    mouseDown_ = false;
    mouseLocation_ = toPoint(event->position());
    sizeView_.touchesEnded(TouchSet({mouseLocation_}, &view_), TouchEvent{});
}

}  // namespace kavex::qt
