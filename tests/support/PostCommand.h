// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace kavex::test {

// Posts a notification on the session bus as the panel does. The names are written out here,
// not taken from the product's header, so that a wrong constant there fails the tests.
inline void postNotification(const QString& name) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/com/kavex/notify"),
                                   QStringLiteral("com.kavex.notify"), QStringLiteral("Post"));
    signal << name;
    QDBusConnection::sessionBus().send(signal);
}

// The command with this tag.
inline void postCommand(int tag) {
    postNotification(QStringLiteral("com.kavex.position.%1").arg(tag));
}

}  // namespace kavex::test
