/*
 * Puts Qt widgets behind the panel's own button, label and view types. Colours, text, geometry and
 * visibility are kept in the wrapped widget and read back from it, not from a copy. Without a
 * widget the setters do nothing and the getters return a zero, empty or default value. A button
 * also watches its widget's events and passes the end of a hold on to its lift targets.
 */
#include "platform/qt/QtViews.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTouchEvent>

namespace kavex::qt {

QColor toQColor(Color color) {
    return QColor(color.red, color.green, color.blue, color.alpha);
}

Color fromQColor(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue()), static_cast<std::uint8_t>(color.alpha())};
}

QtButton::QtButton(QPushButton* widget) : widget_(widget) {}

int QtButton::tag() const {
    return widget_ ? widget_->property("tag").toInt() : 0;
}

void QtButton::setTitleColor(Color color) {
    if (!widget_) {
        return;
    }
    // The normal state is the enabled one, focused or not; disabled keeps its own colour.
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, toQColor(color));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, toQColor(color));
    // palette() gave a copy, so the new colours take effect only once it is set back.
    widget_->setPalette(palette);
}

Color QtButton::titleColor() const {
    return widget_ ? fromQColor(widget_->palette().color(QPalette::Active, QPalette::ButtonText))
                   : Color{};
}

void QtButton::setHidden(bool hidden) {
    if (widget_) {
        widget_->setHidden(hidden);
    }
}

void QtButton::addLiftTarget(LiftTarget* target) {
    liftTargets_.insert(target);
    // One filter serves all targets. A target added while there is no widget is kept, and the next
    // call tries the filter again.
    if (!filtering_ && widget_) {
        // The button's own release events end a hold wherever the finger lifts: Qt emits no
        // signal for a release outside, and a cancelled touch must end it too.
        widget_->installEventFilter(this);
        filtering_ = true;
    }
}

bool QtButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    liftAll();
                }
                break;
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
                liftAll();
                break;
            default:
                break;
        }
    }
    // False lets the event go on to the button, which still needs the release for its own click.
    return false;
}

void QtButton::liftAll() {
    // The loop runs over a copy, so lifted() may change the set. The targets are plain pointers
    // and must stay alive until the loop ends.
    auto targets = liftTargets_;
    for (LiftTarget* target : targets) {
        target->lifted(this);
    }
}

void QtLabel::setText(const std::string& text) {
    if (widget_) {
        widget_->setText(QString::fromStdString(text));
    }
}

std::string QtLabel::text() const {
    return widget_ ? widget_->text().toStdString() : std::string();
}

CGRect QtView::frame() const {
    if (!widget_) {
        return {};
    }
    const QRect g = widget_->geometry();
    return {static_cast<float>(g.x()), static_cast<float>(g.y()), static_cast<float>(g.width()),
            static_cast<float>(g.height())};
}

void QtView::setFrame(const CGRect& frame) {
    if (widget_) {
        // Rounds to whole pixels, so frame() may return other numbers than were set: an x of 10.6
        // reads back as 11.
        widget_->setGeometry(QRectF(frame.x, frame.y, frame.width, frame.height).toRect());
    }
}

void QtView::addSubview(View* child) {
    // The cast is unchecked: a child must be a QtView.
    auto* view = static_cast<QtView*>(child);
    QWidget* w = view->widget();
    if (!widget_ || w == nullptr) {
        return;
    }
    if (w->parentWidget() != widget_) {
        w->setParent(widget_);
    }
    // The newest child goes on top of its siblings. show() is needed because setParent() hides a
    // widget, and so does removeFromSuperview().
    w->raise();
    w->show();
}

void QtView::removeFromSuperview() {
    if (widget_) {
        // The Qt parent stays, and with it the ownership; only the hidden flag marks the view as
        // removed.
        widget_->hide();
    }
}

bool QtView::hasSuperview() const {
    // isHidden() and not isVisible(): a view in a window that is not on screen yet still counts as
    // attached.
    return widget_ && widget_->parentWidget() && !widget_->isHidden();
}

}  // namespace kavex::qt
