// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace kavex::qt {

class QtButton;
class QtPanel;

// Everything a touch does, without a touch screen, and the panel's shortcuts: focus and Tab
// order over every control, arrow keys as the move and size buttons (held as long as the key),
// Ctrl+Q and Ctrl+R; on the calibration view arrow keys, the wheel and a touchpad pinch move and
// stretch the frame, and Escape leaves it, as it leaves the information page. Each path calls
// the controller operations a touch calls.
class KeyboardControl : public QObject {
    Q_OBJECT
public:
    explicit KeyboardControl(QtPanel& panel);
    ~KeyboardControl() override;

    // The ratio one wheel notch stretches by; a turn the other way divides by it.
    static constexpr float NotchRatio = 1.0625f;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool panelKey(QEvent* event);
    // A view covers the panel or leaves it: the panel's controls take no focus, key or press
    // while covered, and the focus goes into what shows, then back to the control that opened it.
    void coverChanged(QWidget* view);
    void focusInto(QWidget* view);
    // Ctrl+Q: an open alert is answered as Escape answers it, then the panel quits.
    void quit();
    bool isQuitKey(QObject* watched, QEvent* event) const;
    // Escape leaves the open page whatever has the focus in the panel's window, and whatever the
    // page does with its keys.
    bool isPageEscape(QObject* watched, QEvent* event) const;
    bool calibrationKey(QEvent* event);
    bool calibrationPointer(QEvent* event);
    void endKeyHold();
    bool owns(QObject* object) const;

    QtPanel& panel_;
    std::vector<QPointer<QWidget>> panelControls_;
    QtButton* keyHeld_ = nullptr;
    int heldKey_ = 0;
    int wheelRest_ = 0;
};

}  // namespace kavex::qt
