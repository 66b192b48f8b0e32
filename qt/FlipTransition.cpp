// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/FlipTransition.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>

#include "qt/QtViews.h"

namespace kavex::qt {

namespace {

class FlipOverlay : public QWidget {
public:
    FlipOverlay(QWidget* parent, QPixmap before, QPixmap after, bool fromRight)
        : QWidget(parent),
          before_(std::move(before)),
          after_(std::move(after)),
          fromRight_(fromRight) {
        setObjectName(QLatin1String(FlipOverlayName));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

    // The turn is over: a tap made on it goes to the button under it now.
    void finish() {
        hide();
        if (!tapped_) {
            return;
        }
        tapped_ = false;
        auto* button = qobject_cast<QAbstractButton*>(parentWidget()->childAt(tapAt_));
        if (button != nullptr && button->isEnabled() && button->isVisible()) {
            // After this turn is gone: the tap may start the next one.
            QTimer::singleShot(0, button, [button] { button->click(); });
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            pressAt_ = event->position().toPoint();
            pressing_ = true;
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && pressing_) {
            pressing_ = false;
            tapped_ = true;
            tapAt_ = pressAt_;
        }
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // The card's angle away from the viewer: the old face turns from 0 to 90 degrees, then
        // the new face comes round from -90 to 0.
        const bool oldFace = progress_ < 0.5;
        double degrees = oldFace ? progress_ * 180.0 : progress_ * 180.0 - 180.0;
        // From the right: the right edge comes towards the viewer, the left one goes back.
        if (!fromRight_) {
            degrees = -degrees;
        }
        const double w = width();
        const double h = height();
        QTransform turn;
        turn.translate(w / 2, h / 2);
        turn.rotate(degrees, Qt::YAxis);
        turn.translate(-w / 2, -h / 2);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(turn);
        painter.drawPixmap(0, 0, oldFace ? before_ : after_);
    }

private:
    QPixmap before_;
    QPixmap after_;
    bool fromRight_;
    double progress_ = 0;
    QPoint pressAt_;
    QPoint tapAt_;
    bool pressing_ = false;
    bool tapped_ = false;
};

}  // namespace

void flipTransition(View* view, Transition transition, double seconds,
                    const std::function<void()>& changes) {
    auto* qtView = dynamic_cast<QtView*>(view);
    QWidget* widget = qtView != nullptr ? qtView->widget() : nullptr;
    if (widget == nullptr || transition == Transition::None || !(seconds > 0) ||
        !widget->isVisible()) {
        changes();
        return;
    }
    // A turn still running ends here: the new one starts from what is on the screen now.
    const auto running =
        widget->findChildren<QWidget*>(QLatin1String(FlipOverlayName), Qt::FindDirectChildrenOnly);
    for (QWidget* old : running) {
        delete old;
    }
    QPixmap before = widget->grab();
    changes();
    QPixmap after = widget->grab();

    auto* overlay = new FlipOverlay(widget, std::move(before), std::move(after),
                                    transition == Transition::FlipFromRight);
    overlay->setGeometry(widget->rect());
    overlay->raise();
    overlay->show();
    auto* animation = new QVariantAnimation(overlay);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(std::lround(seconds * 1000.0)));
    animation->setEasingCurve(QEasingCurve::InOutSine);
    QObject::connect(animation, &QVariantAnimation::valueChanged, overlay,
                     [overlay](const QVariant& value) { overlay->setProgress(value.toDouble()); });
    QObject::connect(animation, &QAbstractAnimation::finished, overlay, [overlay] {
        overlay->finish();
        overlay->deleteLater();
    });
    // Started behind what is already queued (the web engine's start, say), so that the turn
    // begins from its first frame rather than jumping ahead after a busy moment.
    QTimer::singleShot(0, animation, [animation] { animation->start(); });
}

}  // namespace kavex::qt
