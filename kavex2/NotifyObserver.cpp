// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/NotifyObserver.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include "kavex2/LogCategories.h"
#include "qtcommon/SessionBus.h"
#include "service/Notifications.h"

namespace kavex2 {

using kavex::qtcommon::SessionBus;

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

void NotifyObserver::subscribe() {
    if (subscribing_) {
        return;
    }
    subscribing_ = true;
    QTimer::singleShot(SessionBus::connectBound, this, [this] {
        if (!readySent_) {
            error_ = QStringLiteral("it does not answer within %1 ms")
                         .arg(SessionBus::connectBound.count());
            readySent_ = true;
            emit ready();
        }
    });
    // Qt's own connection, which the accessibility bridge and the portal share.
    SessionBus::start();
    SessionBus::whenSettled(this, [this] { connected(); });
}

void NotifyObserver::connected() {
    emit connectReturned();
    if (!SessionBus::connected()) {
        const QString error = SessionBus::errorString();
        finish(false, error.isEmpty() ? QStringLiteral("no session bus") : error);
        return;
    }
    QDBusConnection bus = SessionBus::connection();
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
                      static_cast<int>(SessionBus::connectBound.count())),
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
