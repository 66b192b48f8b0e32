// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include "service/Command.h"

namespace kavex2 {

// Observes the command notifications (service/Notifications.h) on the session bus.
class NotifyObserver : public QObject {
    Q_OBJECT

public:
    explicit NotifyObserver(QObject* parent = nullptr);

    // Connects to the session bus (qtcommon/SessionBus.h) and subscribes. ready() follows on
    // this object's thread when the bus has taken every rule, when it has failed, or when the
    // bus's connectBound has passed, whichever comes first; start-up waits no longer, as a bus
    // that accepts and never answers holds the connecting thread for much longer. A bus that
    // answers later is still used.
    void subscribe();
    // True once the bus has taken every rule: a post from then on arrives.
    bool subscribed() const { return subscribed_; }
    QString errorString() const { return error_; }

    // The tag of a notification name, or -1 when the name is not one of ours.
    static int tagOf(const QString& name);

signals:
    void command(int tag);
    void ready();
    // The connect has come back, connected or not: the bus no longer holds Qt's bus thread.
    void connectReturned();

private slots:
    void post(const QString& name);

private:
    void connected();
    void finish(bool ok, const QString& error);

    bool subscribed_ = false;
    bool subscribing_ = false;
    bool readySent_ = false;
    QString error_;
};

}  // namespace kavex2
