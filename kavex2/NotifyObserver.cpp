#include "kavex2/NotifyObserver.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include <cstdio>

namespace kavex2 {

namespace {

const QString prefix = QStringLiteral("com.kavex.position.");

}  // namespace

NotifyObserver::NotifyObserver(bool verbose, QObject* parent)
    : QObject(parent), verbose_(verbose) {}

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
    return tag < commandCount ? tag : -1;
}

bool NotifyObserver::subscribe() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        error_ = bus.lastError().message();
        if (error_.isEmpty()) {
            error_ = QStringLiteral("no session bus");
        }
        return false;
    }
    // One arg0 match per name: the bus delivers ours only.
    for (int tag = 0; tag < commandCount; ++tag) {
        if (!bus.connect(QString(), QStringLiteral("/com/kavex/notify"),
                         QStringLiteral("com.kavex.notify"), QStringLiteral("Post"),
                         {prefix + QString::number(tag)}, QStringLiteral("s"), this,
                         SLOT(post(QString)))) {
            error_ = bus.lastError().message();
            return false;
        }
    }
    // The match rules travel on the same connection as this call: once it is answered, the
    // bus has them.
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        error_ = reply.errorMessage();
        return false;
    }
    return true;
}

void NotifyObserver::post(const QString& name) {
    const int tag = tagOf(name);
    if (verbose_) {
        std::fprintf(stderr, "kavex2-service: notification %s%s\n", qUtf8Printable(name),
                     tag < 0 ? " (ignored)" : "");
    }
    if (tag >= 0) {
        emit command(tag);
    }
}

}  // namespace kavex2
