// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/PortalDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <atomic>

namespace kavex2::test {

namespace {

// The limit for each single wait, not for a whole operation: end() may spend it twice, once after
// terminate and again after kill.
constexpr int boundMs = 10000;
const QString controlService = QStringLiteral("com.kavex.test.PortalStandIn");
const QString controlInterface = QStringLiteral("com.kavex.test.PortalStandIn");

// The first line a process prints, within the bound; empty when it ends or says nothing.
QByteArray firstLine(QProcess& process) {
    QDeadlineTimer deadline(boundMs);
    // No event loop is needed, as waitForReadyRead() itself takes in the output. The line is
    // tested again after the loop, so one printed just before the process exited still counts.
    while (!process.canReadLine() && process.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

void end(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(boundMs)) {
            process.kill();
            process.waitForFinished(boundMs);
        }
    }
}

}  // namespace

PortalDesktop::PortalDesktop(const QString& screen)
    : screen_(screen), runtime_(QDir::tempPath() + QStringLiteral("/kavex-desktop-XXXXXX")) {
    // Qt keeps bus connections by name for the whole process, so each desktop takes its own, such
    // as portal-desktop-1 and then portal-desktop-2. A shared name would hand the second desktop
    // the first one's bus.
    static std::atomic<int> instances{0};
    connectionName_ = QStringLiteral("portal-desktop-%1").arg(++instances);
    if (!runtime_.isValid() || !state_.isValid()) {
        unavailable_ = QStringLiteral("no temporary folder");
        return;
    }
    // Owner access only, as is expected of a runtime directory; the execute bit is what allows the
    // sockets inside to be reached.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString runtime = runtime_.path();
    // Every process launched below gets this environment, so the daemons and the portal meet in
    // the temporary folder and not in the user's session.
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment_.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime);
    // The session manager keeps what it learns; none of it leaves this desktop.
    environment_.insert(QStringLiteral("XDG_STATE_HOME"), runtime + QStringLiteral("/state"));
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime + QStringLiteral("/config"));
    // An inherited value could send PipeWire clients to a daemon other than the one started here.
    environment_.remove(QStringLiteral("PIPEWIRE_REMOTE"));

    auto busDaemon = std::make_unique<QProcess>();
    // Without forking, the daemon remains the child that QProcess can terminate. Its address goes
    // to descriptor 1, standard output, where firstLine() picks it up.
    if (!launch(*busDaemon, QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                 QStringLiteral("--address=unix:path=") + runtime + QStringLiteral("/bus")})) {
        unavailable_ = QStringLiteral("dbus-daemon cannot start (Debian package dbus)");
        return;
    }
    address_ = QString::fromUtf8(firstLine(*busDaemon));
    // Stored before the address is checked, so the destructor ends the daemon on the failure path
    // too. PipeWire and the session manager are stored before their checks for the same reason.
    processes_.push_back(std::move(busDaemon));
    if (address_.isEmpty()) {
        unavailable_ = QStringLiteral("dbus-daemon printed no address");
        return;
    }
    // Known only once the bus daemon has printed it, so this must come before the launches that
    // follow.
    environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);

    auto pipewire = std::make_unique<QProcess>();
    const bool pipewireRuns = launch(*pipewire, QStringLiteral("pipewire"), {});
    // The pointer stays valid after the move below, which hands over ownership without moving the
    // QProcess itself.
    QProcess* daemon = pipewire.get();
    processes_.push_back(std::move(pipewire));
    if (!pipewireRuns) {
        unavailable_ = QStringLiteral("pipewire cannot start (Debian package pipewire)");
        return;
    }
    const QString socket = runtime + QStringLiteral("/pipewire-0");
    QDeadlineTimer deadline(boundMs);
    // A started process is not yet a listening one, so the socket file is polled every 10 ms
    // before the session manager, which connects to it, is launched.
    while (!QFileInfo::exists(socket) && daemon->state() == QProcess::Running &&
           !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    if (!QFileInfo::exists(socket)) {
        unavailable_ = QStringLiteral("pipewire did not open its socket: %1")
                           .arg(QString::fromLocal8Bit(daemon->readAllStandardError()).trimmed());
        return;
    }
    // Links the screen's node to the stream that asks for it.
    auto manager = std::make_unique<QProcess>();
    const bool managerRuns = launch(*manager, QStringLiteral("wireplumber"), {});
    processes_.push_back(std::move(manager));
    if (!managerRuns) {
        unavailable_ = QStringLiteral("wireplumber cannot start (Debian package wireplumber)");
        return;
    }
    // The first call to bus() opens the connection; later calls find it again by its name.
    if (!bus().isConnected()) {
        unavailable_ = QStringLiteral("cannot connect to the desktop's session bus");
    }
}

PortalDesktop::~PortalDesktop() {
    // Users go before what they use: the portal, then this process's connection, then the daemons
    // in reverse order of launch, leaving the bus until last.
    stopPortal();
    QDBusConnection::disconnectFromBus(connectionName_);
    for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
        end(**process);
    }
}

bool PortalDesktop::launch(QProcess& process, const QString& program,
                           const QStringList& arguments) {
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(runtime_.path());
    process.start(program, arguments);
    // True means that the program is running, not that it is ready to serve; callers wait for a
    // printed line or a socket where that matters.
    return process.waitForStarted(boundMs);
}

QDBusConnection PortalDesktop::bus() const {
    return QDBusConnection::connectToBus(address_, connectionName_);
}

bool PortalDesktop::startPortal(const QStringList& arguments) {
    // Ends any earlier portal, so a test can call this again to restart with other arguments.
    stopPortal();
    portal_ = std::make_unique<QProcess>();
    // Errors show up in the test's own output, while standard output stays readable for the line
    // awaited below.
    portal_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!launch(*portal_, QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(KAVEX2_PORTAL_STANDIN_PATH), QStringLiteral("--screen"),
                            screen_} +
                    arguments)) {
        return false;
    }
    // Another first line, an early exit or silence until the bound gives false. The process stays
    // in portal_, where stopPortal() ends it.
    return firstLine(*portal_) == "ready";
}

void PortalDesktop::stopPortal() {
    if (portal_) {
        end(*portal_);
        portal_.reset();
    }
}

QDBusMessage PortalDesktop::control(const QString& method, const QVariantList& arguments) const {
    QDBusMessage call = QDBusMessage::createMethodCall(controlService, QStringLiteral("/"),
                                                       controlInterface, method);
    call.setArguments(arguments);
    // Blocks the calling thread for up to ten seconds; a failure or timeout comes back as an error
    // message, so callers check the reply's type.
    return bus().call(call, QDBus::Block, boundMs);
}

QJsonArray PortalDesktop::calls() const {
    const QDBusMessage reply = control(QStringLiteral("Calls"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    // The list travels as JSON text in the first argument. Text that is not a JSON array gives an
    // empty array, the same result as a failed call.
    return QJsonDocument::fromJson(reply.arguments().constFirst().toString().toUtf8()).array();
}

}  // namespace kavex2::test
