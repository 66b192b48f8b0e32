// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "kavex2/RestoreToken.h"

class QDBusMessage;
class QDBusPendingCall;
class QDBusServiceWatcher;

namespace kavex2 {

// Asks the desktop portal (org.freedesktop.portal.ScreenCast) for one monitor as a PipeWire
// stream, the way a Wayland session shares its screens: CreateSession, SelectSources, Start and
// OpenPipeWireRemote. Every call is asynchronous and every answer arrives through the event loop,
// so the service goes on serving while the desktop's dialog waits for the user. The restore token
// the desktop hands back is kept, so that a later start shares the same monitor without asking.
class ScreenCastPortal : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        // The user, or the desktop's policy, said no.
        Refused,
        // No desktop portal on the session bus.
        NoPortal,
        // A portal without a screen cast of monitors.
        NoScreenCast,
        // The portal answered with an error.
        Failed,
    };
    Q_ENUM(Outcome)

    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* objectPath = "/org/freedesktop/portal/desktop";

    // stateDirectory: where the restore token is kept (the service's state folder).
    explicit ScreenCastPortal(const QString& stateDirectory,
                              const QDBusConnection& bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);
    ~ScreenCastPortal() override;

    // Asks for a stream; ends in started() or failed(). Ignored while a start is under way or a
    // stream is shared: stop() first.
    void start();
    // Ends the session and its stream, or the start under way, without a signal.
    void stop();

    bool busy() const { return step_ != Step::Idle; }
    bool streaming() const { return step_ == Step::Streaming; }
    // While streaming: the PipeWire node of the shared monitor, and a connection to PipeWire
    // that reaches it. The descriptor stays this object's; pipewiresrc takes a copy of it.
    quint32 node() const { return node_; }
    int remote() const { return remote_; }

    // The capture pipeline for a stream, ending in an appsink named "sink" that keeps only the
    // newest frame, as the X capture does.
    static QString pipeline(int remote, quint32 node);

signals:
    void started(quint32 node);
    // message: one line for the TV window and standard error, saying what to install or do.
    void failed(kavex2::ScreenCastPortal::Outcome outcome, const QString& message);
    // The stream shared so far has ended: the user stopped sharing, or the desktop or its portal
    // went away. The session is over; start() asks again.
    void ended(const QString& reason);

private slots:
    void onResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
    void onSessionClosed(const QVariantMap& details);

private:
    enum class Step { Idle, Probing, Creating, Selecting, Starting, Opening, Streaming };

    void probed(const QDBusMessage& reply);
    void request(Step step, const QString& method, const QVariantList& arguments,
                 QVariantMap options);
    void requested(const QDBusPendingCall& call, const QString& predicted);
    bool watchRequest(const QString& path);
    void unwatchRequest();
    void created(const QVariantMap& results);
    void selected();
    void startedStream(const QVariantMap& results);
    void opened(const QDBusMessage& reply);
    void portalGone();
    void fail(Outcome outcome, const QString& message);
    void failLater(Outcome outcome, const QString& message);
    // tell: asks the portal to close it too; not once the portal has closed it itself.
    void closeSession(bool tell);

    QDBusConnection bus_;
    RestoreToken token_;
    QDBusServiceWatcher* watcher_;
    Step step_ = Step::Idle;
    // Tells the answers of an abandoned start from those of the current one.
    quint64 generation_ = 0;
    quint64 tokens_ = 0;
    uint version_ = 0;
    uint cursorModes_ = 0;
    QString requestPath_;
    QString sessionPath_;
    quint32 node_ = 0;
    int remote_ = -1;
};

}  // namespace kavex2
