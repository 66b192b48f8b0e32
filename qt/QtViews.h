// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <set>
#include <string>

#include "platform/Platform.h"

namespace kavex::qt {

// A command button: the tag is the widget's dynamic property "tag".
class QtButton : public QObject, public Button {
    Q_OBJECT
public:
    explicit QtButton(QPushButton* widget);
    int tag() const override;
    void setTitleColor(Color color) override;
    void setHidden(bool hidden) override;
    void addLiftTarget(LiftTarget* target) override;

    QPushButton* widget() const { return widget_; }
    Color titleColor() const;
    // A press and its end from a key that is not the button's own (a shortcut): the button
    // looks pressed in between, as under a finger.
    void keyPress();
    void keyRelease();

signals:
    // A new press: sliding back onto the button while the pointer is still down is none.
    void actionPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pointer's press on this button ended, however it ended; raise when no release of the
    // button's own comes.
    void endPointerPress(bool raise);
    void liftAll();

    QPointer<QPushButton> widget_;
    // The colour given to a title button's title; a plain button's palette may change otherwise.
    std::optional<Color> titleGiven_;
    std::set<LiftTarget*> liftTargets_;
    bool pointerDown_ = false;
    bool pressedByPointer_ = false;
    bool pressSent_ = false;
};

// Repaints a widget at most once per display frame, at the screen's refresh rate or 60 Hz
// where the screen does not say: a gesture changes what it shows at touch rate, up to four
// times a frame, and only the last change of a frame can be seen. The last one is always
// painted.
class FramePacedRepaint {
public:
    explicit FramePacedRepaint(QWidget* widget);
    void request();
    // The label's text at once (text(), screen readers), its repaint by frame.
    void setText(QLabel* label, const QString& text);

private:
    QPointer<QWidget> widget_;
    QTimer timer_;
    QElapsedTimer sinceRepaint_;
};

// Places a label whose text changes often, at a fixed size: a label whose size may change asks
// its parent to lay out again at every new text, a fixed one does not.
void placeLabel(QLabel& label, const QRect& geometry);

// A label whose text is its own at once on every change, repainted by frame.
class QtLabel : public Label {
public:
    explicit QtLabel(QLabel* widget);
    void setText(const std::string& text) override;
    std::string text() const override;
    void setHidden(bool hidden) override;
    QLabel* widget() const { return widget_; }

private:
    QPointer<QLabel> widget_;
    // The logic's text as it was given; the widget shows its translation.
    std::optional<std::string> source_;
    FramePacedRepaint repaint_;
};

// A view: frame is the widget's geometry in its parent. Views taken out of the tree are hidden
// rather than unparented, so that they never turn into windows of their own.
class QtView : public View {
public:
    explicit QtView(QWidget* widget) : widget_(widget) {}
    CGRect frame() const override;
    void setFrame(const CGRect& frame) override;
    void addSubview(View* child) override;
    void removeFromSuperview() override;
    bool hasSuperview() const override;
    QWidget* widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
};

QColor toQColor(Color color);
Color fromQColor(const QColor& color);

}  // namespace kavex::qt
