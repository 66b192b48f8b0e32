// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

#include "service/Command.h"

namespace kavex2 {

// Observes the command notifications (service/Notifications.h) on the session bus.
class NotifyObserver : public QObject {
    Q_OBJECT

public:
    // How long start-up waits for the bus. A bus that accepts and never answers holds the
    // connecting thread for much longer; serving and quitting never wait for it.
    static constexpr std::chrono::milliseconds connectBound{500};

    explicit NotifyObserver(QObject* parent = nullptr);
    ~NotifyObserver() override;

    // Connects to the session bus once, on a thread of its own, and subscribes. ready() follows
    // on this object's thread when the bus has taken every rule, when it has failed, or when
    // connectBound has passed, whichever comes first. A bus that answers later is still used.
    void subscribe();
    // True once the bus has taken every rule: a post from then on arrives.
    bool subscribed() const { return subscribed_; }
    // True while the connect has not come back; the process then must not wait for Qt's bus
    // thread on its way out.
    bool connecting() const { return connecting_; }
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
    struct Handover;

    void connected(bool isConnected, const QString& error);
    void finish(bool ok, const QString& error);

    bool subscribed_ = false;
    bool connecting_ = false;
    bool readySent_ = false;
    QString error_;
    std::shared_ptr<Handover> handover_;
};

}  // namespace kavex2
