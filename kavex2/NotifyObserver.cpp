// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/NotifyObserver.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <mutex>
#include <thread>

#include "kavex2/LogCategories.h"
#include "service/Notifications.h"

namespace kavex2 {

namespace {

const QString prefix = QLatin1String(kavex::NotificationPrefix);

}  // namespace

NotifyObserver::NotifyObserver(QObject* parent) : QObject(parent) {}

int NotifyObserver::tagOf(const QString& name) {
    if (!name.startsWith(prefix)) {
        return -1;
    }
    const QStringView digits = QStringView(name).mid(prefix.size());
    // Plain decimal only: "07" and "+7" are other names.
    if (digits.isEmpty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == u'0')) {
        return -1;
    }
    int tag = 0;
    for (QChar digit : digits) {
        if (digit < u'0' || digit > u'9') {
            return -1;
        }
        tag = tag * 10 + (digit.unicode() - u'0');
    }
    return tag < kavex::CommandCount ? tag : -1;
}

// The worker's one hand-over: a queued call to the observer, if it is still there.
struct NotifyObserver::Handover {
    std::mutex mutex;
    NotifyObserver* observer = nullptr;
};

NotifyObserver::~NotifyObserver() {
    if (handover_) {
        const std::lock_guard lock(handover_->mutex);
        handover_->observer = nullptr;
    }
}

void NotifyObserver::subscribe() {
    if (handover_) {
        return;
    }
    handover_ = std::make_shared<Handover>();
    handover_->observer = this;
    connecting_ = true;
    QTimer::singleShot(connectBound, this, [this] {
        if (!readySent_) {
            error_ = QStringLiteral("it does not answer within %1 ms").arg(connectBound.count());
            readySent_ = true;
            emit ready();
        }
    });
    // Connecting blocks until the bus answers, or until libdbus gives up long after.
    std::thread([handover = handover_] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        const bool isConnected = bus.isConnected();
        QString error = isConnected ? QString() : bus.lastError().message();
        const std::lock_guard lock(handover->mutex);
        if (handover->observer) {
            QMetaObject::invokeMethod(
                handover->observer,
                [observer = handover->observer, isConnected, error] {
                    observer->connected(isConnected, error);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

void NotifyObserver::connected(bool isConnected, const QString& error) {
    connecting_ = false;
    emit connectReturned();
    if (!isConnected) {
        finish(false, error.isEmpty() ? QStringLiteral("no session bus") : error);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // One arg0 match per name: the bus delivers ours only.
    for (int tag = 0; tag < kavex::CommandCount; ++tag) {
        if (!bus.connect(QString(), QLatin1String(kavex::NotifyPath),
                         QLatin1String(kavex::NotifyInterface), QLatin1String(kavex::NotifyMember),
                         {prefix + QString::number(tag)}, QStringLiteral("s"), this,
                         SLOT(post(QString)))) {
            finish(false, bus.lastError().message());
            return;
        }
    }
    // The match rules travel on the same connection as this call: once it is answered, the
    // bus has them. Asked without waiting, so a bus that stops now holds nothing up.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus.Peer"),
                                                     QStringLiteral("Ping")),
                      static_cast<int>(connectBound.count())),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        finish(!watcher->isError(), watcher->error().message());
    });
}

void NotifyObserver::finish(bool ok, const QString& error) {
    subscribed_ = ok;
    if (!readySent_) {
        error_ = ok ? QString() : error;
        readySent_ = true;
        emit ready();
    } else if (ok) {
        // Start-up went on without the bus; it has answered since.
        error_.clear();
        qCInfo(busLog,
               "kavex2-service: the session bus answered: commands by notification from now on");
    }
}

void NotifyObserver::post(const QString& name) {
    const int tag = tagOf(name);
    qCDebug(busLog, "kavex2-service: notification %s%s", qUtf8Printable(name),
            tag < 0 ? " (ignored)" : "");
    if (tag >= 0) {
        emit command(tag);
    }
}

}  // namespace kavex2
