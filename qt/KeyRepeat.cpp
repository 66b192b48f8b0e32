// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/KeyRepeat.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdlib>

namespace kavex::qt {

namespace {

// X gives the release and the press of one repeat the same time; a little leeway.
constexpr quint64 SameRepeatMs = 20;

xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The server's own view: is the key with this X key code down now?
bool keyDown(xcb_connection_t* connection, quint32 code) {
    if (code > 255) {
        return false;
    }
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (keymap == nullptr) {
        return false;
    }
    const bool down = (keymap->keys[code / 8] & (1u << (code % 8))) != 0;
    std::free(keymap);
    return down;
}

}  // namespace

KeyRepeat::KeyRepeat(QObject* parent) : QObject(parent) {
    if (xConnection() != nullptr) {
        qApp->installEventFilter(this);
    }
}

KeyRepeat::~KeyRepeat() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool KeyRepeat::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const quint32 code = key->nativeScanCode();
    if (key->isAutoRepeat() || code == 0 || !key->spontaneous()) {
        return false;
    }
    if (event->type() == QEvent::KeyRelease) {
        xcb_connection_t* connection = xConnection();
        if (connection != nullptr && keyDown(connection, code)) {
            repeating_[code] = key->timestamp();
            return true;
        }
        repeating_.erase(code);
        return false;
    }
    const auto dropped = repeating_.find(code);
    if (dropped == repeating_.end()) {
        return false;
    }
    const quint64 releasedAt = dropped->second;
    repeating_.erase(dropped);
    // A press long after, say once the release went to another program, is a new one.
    if (key->timestamp() - releasedAt > SameRepeatMs) {
        return false;
    }
    // The press of a repeat: passed on as one, to where it was going.
    QKeyEvent repeat(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                     key->nativeVirtualKey(), key->nativeModifiers(), key->text(), true,
                     key->count(), key->device());
    repeat.setTimestamp(key->timestamp());
    QCoreApplication::sendEvent(watched, &repeat);
    key->setAccepted(repeat.isAccepted());
    return true;
}

}  // namespace kavex::qt
