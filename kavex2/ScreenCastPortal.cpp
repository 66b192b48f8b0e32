// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/ScreenCastPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace kavex2 {

namespace {

// Obtains one monitor's PipeWire stream from the desktop portal over D-Bus, as a chain of
// asynchronous steps tracked in step_. start() probes the portal; CreateSession, SelectSources and
// Start then go out in turn through request(), and onResponse() takes each answer on to the next
// step. The answer to Start names the node, OpenPipeWireRemote gives the descriptor, and started()
// is emitted. start() and stop() raise generation_, so that late replies to an abandoned run are
// dropped. Failures end in stop(), which releases request, session and descriptor.
const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// Bits of the portal's AvailableSourceTypes and AvailableCursorModes masks: tested against what
// the portal offers, then sent back as the choice.
constexpr uint monitorSource = 1;
constexpr uint hiddenCursor = 1;
// Kept until the user revokes it, not only while the desktop runs.
constexpr uint persistUntilRevoked = 2;
// The first version with restore tokens and persist modes.
constexpr uint persistVersion = 4;

const QString noPortalMessage = QStringLiteral(
    "no desktop portal on the session bus: install xdg-desktop-portal and the portal of your "
    "desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr), then "
    "log in again");
const QString noScreenCastMessage = QStringLiteral(
    "the desktop portal cannot share a screen: install the portal of your desktop "
    "(xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr), then log in "
    "again");
const QString cancelledMessage = QStringLiteral(
    "screen sharing was cancelled in the desktop's dialog: restart kavex2-service and choose a "
    "screen to share");
const QString refusedMessage = QStringLiteral(
    "the desktop refused to share a screen: allow screen sharing in the desktop's privacy "
    "settings, then restart kavex2-service");

// Gives names such as kavex2_7. The portal makes them the last element of an object path, where
// D-Bus allows only letters, digits and underscores.
QString token(quint64 n) {
    return QStringLiteral("kavex2_%1").arg(n);
}

// Takes a handle sent either as an object path or as a plain string. A missing value gives an
// empty string, which the callers test for.
QString pathOf(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

// True when nobody owns the portal's name or the bus could not start its service; the prefix
// covers the whole family of spawn errors.
bool missingService(const QString& error) {
    return error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           error.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

// True when a portal answers but does not know the interface. InvalidArgs counts too, because some
// D-Bus implementations answer so when asked for the properties of an interface the object lacks.
bool missingInterface(const QString& error) {
    return error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           error == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs");
}

}  // namespace

ScreenCastPortal::ScreenCastPortal(const QString& stateDirectory, const QDBusConnection& bus,
                                   QObject* parent)
    : QObject(parent),
      bus_(bus),
      token_(stateDirectory),
      watcher_(new QDBusServiceWatcher(QLatin1String(service), bus,
                                       QDBusServiceWatcher::WatchForUnregistration, this)) {
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            &ScreenCastPortal::portalGone);
}

ScreenCastPortal::~ScreenCastPortal() {
    stop();
}

// For descriptor 7 and node 42 the source reads "fd=7 path=42". ScreenCapture::portalPipeline()
// finds "pipewiresrc " in this text to add an option, so the start of the string must stay as it
// is.
QString ScreenCastPortal::pipeline(int remote, quint32 node) {
    return QStringLiteral(
               "pipewiresrc name=source fd=%1 path=%2 ! videoconvert ! video/x-raw,format=BGRx ! "
               "appsink name=sink max-buffers=1 drop=true sync=false")
        .arg(remote)
        .arg(node);
}

void ScreenCastPortal::start() {
    if (busy()) {
        return;
    }
    step_ = Step::Probing;
    // The reply handler keeps this number and compares it with the current one. After a stop(), or
    // another start(), they differ and the answer is ignored.
    const quint64 generation = ++generation_;
    // Like every other answer, these come through the event loop, never from within start().
    if (!bus_.isConnected()) {
        failLater(Outcome::NoPortal,
                  QStringLiteral("no D-Bus session bus, through which the desktop shares its "
                                 "screens: run kavex2-service inside the desktop session"));
        return;
    }
    // The last step receives the PipeWire connection as a descriptor. Without this ability the run
    // could only fail there, after the user had already answered the dialog.
    if (!(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        failLater(Outcome::Failed,
                  QStringLiteral("the session bus cannot pass file descriptors, which screen "
                                 "sharing needs: run kavex2-service on the desktop's own bus"));
        return;
    }
    // The interface's properties tell a portal without screen sharing from one with it, before
    // any dialog opens.
    QDBusMessage probe = QDBusMessage::createMethodCall(
        QLatin1String(service), QLatin1String(objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    probe << screenCastInterface;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(probe), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (generation == generation_) {
                    probed(call->reply());
                }
            });
}

// Sorts a failed probe into no portal, no screen sharing, or anything else, so that the message
// names the right remedy. A successful one records what the portal offers and opens the session.
void ScreenCastPortal::probed(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (missingService(reply.errorName())) {
            fail(Outcome::NoPortal, noPortalMessage);
        } else if (missingInterface(reply.errorName())) {
            fail(Outcome::NoScreenCast, noScreenCastMessage);
        } else {
            fail(Outcome::Failed,
                 QStringLiteral("the desktop portal did not answer (%1): restart the desktop "
                                "session, or run kavex2-service with --mirror and an X display")
                     .arg(reply.errorMessage()));
        }
        return;
    }
    const QVariantMap properties = reply.arguments().isEmpty()
                                       ? QVariantMap()
                                       : qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const auto sources = properties.find(QStringLiteral("AvailableSourceTypes"));
    // A reply without a version means that the interface is not there. Missing source types are
    // tolerated, but a mask without the monitor bit is not: 3 & 1 is 1 and passes, 2 & 1 is 0 and
    // is refused.
    if (!properties.contains(QStringLiteral("version")) ||
        (sources != properties.end() && !(sources->toUInt() & monitorSource))) {
        fail(Outcome::NoScreenCast, noScreenCastMessage);
        return;
    }
    version_ = properties.value(QStringLiteral("version")).toUInt();
    // A portal that does not list its cursor modes gives 0 here, and created() then leaves the
    // cursor option out.
    cursorModes_ = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    // Two names are used up here, one for the session and one for the request: if tokens_ was 0,
    // the session is kavex2_1 and the request kavex2_2.
    request(Step::Creating, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), token(++tokens_)}});
}

// The Request pattern: the answer comes as a Response signal on a request object whose path the
// caller can tell in advance from its own bus name and the handle_token. Subscribing before the
// call means that an answer as quick as the reply itself is not lost.
void ScreenCastPortal::request(Step step, const QString& method, const QVariantList& arguments,
                               QVariantMap options) {
    // Set before the call goes out, because onResponse() chooses what to do next by this value
    // alone.
    step_ = step;
    const QString handle = token(++tokens_);
    options.insert(QStringLiteral("handle_token"), handle);
    // The portal builds the path from the caller's bus name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42", so the path ends in request/1_42/kavex2_2.
    QString sender = bus_.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString predicted =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handle);
    // On false, watchRequest() has already queued the failure, so nothing more is reported here.
    if (!watchRequest(predicted)) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(service), QLatin1String(objectPath), screenCastInterface, method);
    // The options map is the last argument of each method called this way.
    QVariantList all = arguments;
    all << options;
    call.setArguments(all);
    const quint64 generation = generation_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, predicted](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                if (generation == generation_) {
                    requested(*pending, predicted);
                }
            });
}

// Handles only the reply to the method call, which says whether the request was accepted. The
// result itself comes to onResponse(), so a successful reply usually leaves nothing to do.
void ScreenCastPortal::requested(const QDBusPendingCall& call, const QString& predicted) {
    const QDBusMessage reply = call.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        fail(missingService(reply.errorName()) ? Outcome::NoPortal : Outcome::Failed,
             missingService(reply.errorName())
                 ? noPortalMessage
                 : QStringLiteral("the desktop portal failed to share a screen (%1): restart "
                                  "kavex2-service")
                       .arg(reply.errorMessage()));
        return;
    }
    // Portals older than the handle_token name the request themselves.
    const QString path =
        reply.arguments().isEmpty() ? QString() : pathOf(reply.arguments().constFirst());
    // The predicted path must still be the one watched. If the Response overtook this reply,
    // requestPath_ is already empty or belongs to the next step, and changing the subscription
    // would lose that step's answer.
    if (!path.isEmpty() && path != predicted && requestPath_ == predicted) {
        watchRequest(path);
    }
}

// Only one request is watched at a time, so the one before is dropped first. The path is recorded
// only once the subscription stands, which keeps unwatchRequest() from undoing one that was never
// made.
bool ScreenCastPortal::watchRequest(const QString& path) {
    unwatchRequest();
    if (!bus_.connect(QLatin1String(service), path, requestInterface, QStringLiteral("Response"),
                      this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)))) {
        failLater(Outcome::Failed, QStringLiteral("cannot hear the desktop portal's answers: "
                                                  "restart kavex2-service"));
        return false;
    }
    requestPath_ = path;
    return true;
}

void ScreenCastPortal::unwatchRequest() {
    if (!requestPath_.isEmpty()) {
        bus_.disconnect(QLatin1String(service), requestPath_, requestInterface,
                        QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
        requestPath_.clear();
    }
}

void ScreenCastPortal::onResponse(uint response, const QVariantMap& results,
                                  const QDBusMessage& message) {
    // A signal still queued from an earlier request must not be taken for the answer to the
    // current step.
    if (message.path() != requestPath_) {
        return;
    }
    // A request is over once it has responded. Clearing its path now also keeps stop(), reached
    // through fail(), from sending Close to an object that is gone.
    unwatchRequest();
    // 0 is success and 1 means that the user cancelled; any other value is reported as a refusal.
    if (response != 0) {
        fail(Outcome::Refused, response == 1 ? cancelledMessage : refusedMessage);
        return;
    }
    switch (step_) {
        case Step::Creating:
            created(results);
            break;
        case Step::Selecting:
            selected();
            break;
        case Step::Starting:
            startedStream(results);
            break;
        default:
            break;
    }
}

void ScreenCastPortal::created(const QVariantMap& results) {
    sessionPath_ = pathOf(results.value(QStringLiteral("session_handle")));
    if (sessionPath_.isEmpty()) {
        fail(Outcome::Failed, QStringLiteral("the desktop portal opened no session: restart "
                                             "kavex2-service"));
        return;
    }
    // Listens for the desktop ending the session, from the dialog stage through to the running
    // stream.
    bus_.connect(QLatin1String(service), sessionPath_, sessionInterface, QStringLiteral("Closed"),
                 this, SLOT(onSessionClosed(QVariantMap)));
    // The portal expects unsigned 32-bit numbers for these options, and a D-Bus value carries its
    // type, so the constants are uint and go in through fromValue(). With "multiple" false the
    // user can choose one screen only.
    QVariantMap options{
        {QStringLiteral("types"), QVariant::fromValue(monitorSource)},
        {QStringLiteral("multiple"), false},
    };
    // The TV shows the screen to an audience, as the X capture does, without the pointer of
    // whoever works at it; a desktop that cannot leave it out picks its own default.
    if (version_ >= 2 && (cursorModes_ & hiddenCursor)) {
        options.insert(QStringLiteral("cursor_mode"), QVariant::fromValue(hiddenCursor));
    }
    if (version_ >= persistVersion) {
        options.insert(QStringLiteral("persist_mode"), QVariant::fromValue(persistUntilRevoked));
        const QString stored = token_.load();
        // With no stored token the option is left out altogether, and the desktop asks the user.
        if (!stored.isEmpty()) {
            options.insert(QStringLiteral("restore_token"), stored);
        }
    }
    request(Step::Selecting, QStringLiteral("SelectSources"),
            {QVariant::fromValue(QDBusObjectPath(sessionPath_))}, options);
}

// Start is the step that may open the dialog, so its answer can take as long as the user does; no
// timer limits the wait. The second argument names a parent window for the dialog, and none is
// given.
void ScreenCastPortal::selected() {
    request(Step::Starting, QStringLiteral("Start"),
            {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()}, {});
}

void ScreenCastPortal::startedStream(const QVariantMap& results) {
    bool found = false;
    const QVariant streams = results.value(QStringLiteral("streams"));
    if (streams.canConvert<QDBusArgument>()) {
        // Kept const on purpose: QDBusArgument's const overloads read, while the ones for a
        // non-const object begin writing.
        const QDBusArgument argument = streams.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            uint node = 0;
            QVariantMap properties;
            argument.beginStructure();
            // The properties are read only to get past them to the end of the structure.
            argument >> node >> properties;
            argument.endStructure();
            // The first stream is the one used; later ones are read through but ignored.
            if (!found) {
                node_ = node;
                found = true;
            }
        }
        argument.endArray();
    }
    if (!found) {
        fail(Outcome::Failed, QStringLiteral("the desktop portal shared no screen: restart "
                                             "kavex2-service and choose a screen to share"));
        return;
    }
    // A token is good for one start: the new one replaces it, and none means none is kept.
    if (version_ >= persistVersion) {
        // When the answer has no token, toString() gives an empty string and save() removes the
        // file. A failed save does not hold up the stream; it only means that the user is asked
        // again next time.
        token_.save(results.value(QStringLiteral("restore_token")).toString());
    }
    // This call has no request object: its own reply carries the descriptor, so it bypasses
    // request() and onResponse().
    step_ = Step::Opening;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(objectPath),
                                       screenCastInterface, QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap();
    const quint64 generation = generation_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                if (generation == generation_) {
                    opened(pending->reply());
                }
            });
}

void ScreenCastPortal::opened(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
        fail(Outcome::Failed,
             QStringLiteral("the desktop portal gave no connection to PipeWire (%1): restart "
                            "kavex2-service")
                 .arg(reply.errorMessage()));
        return;
    }
    const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    // The reply's descriptor is closed together with the object holding it, so a duplicate is kept
    // until stop() closes it. Asking for 3 or above keeps it clear of the standard streams.
    remote_ = descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
    if (remote_ < 0) {
        fail(Outcome::Failed, QStringLiteral("the desktop portal gave no connection to PipeWire: "
                                             "restart kavex2-service"));
        return;
    }
    // Set before the signal, so that a session closing from now on is reported as ended() rather
    // than failed().
    step_ = Step::Streaming;
    emit started(node_);
}

void ScreenCastPortal::onSessionClosed(const QVariantMap&) {
    if (step_ == Step::Idle) {
        return;
    }
    // Read first, because stop() resets the step.
    const bool wasStreaming = streaming();
    // The session is already gone. Forgetting its path here leaves stop() nothing to close, so no
    // Close is sent to a dead object. portalGone() uses the same order.
    closeSession(false);
    stop();
    if (wasStreaming) {
        emit ended(QStringLiteral("the desktop stopped sharing the screen"));
    } else {
        emit failed(Outcome::Refused, cancelledMessage);
    }
}

void ScreenCastPortal::portalGone() {
    // During the probe the call's own reply decides the outcome, so a portal that leaves the bus
    // then is not reported a second time.
    if (step_ == Step::Idle || step_ == Step::Probing) {
        return;
    }
    const bool wasStreaming = streaming();
    closeSession(false);
    stop();
    if (wasStreaming) {
        emit ended(QStringLiteral("the desktop portal went away"));
    } else {
        emit failed(Outcome::NoPortal, noPortalMessage);
    }
}

// Cleans up before it emits, so that a slot may call start() at once; stopping afterwards would
// tear down that new run.
void ScreenCastPortal::fail(Outcome outcome, const QString& message) {
    stop();
    emit failed(outcome, message);
}

// Reports a failure from the event loop, so that the caller of start() has returned before
// failed() arrives. A stop() in between changes the generation and cancels the report.
void ScreenCastPortal::failLater(Outcome outcome, const QString& message) {
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, outcome, message] {
            if (generation == generation_) {
                fail(outcome, message);
            }
        },
        Qt::QueuedConnection);
}

// Abandons the run at whatever step it has reached, without emitting a signal. It can be repeated:
// each part is skipped once its path is empty or its descriptor is -1.
void ScreenCastPortal::stop() {
    ++generation_;
    // A path still set means an unanswered request; closing it also takes down a dialog that is
    // still open.
    if (!requestPath_.isEmpty()) {
        bus_.asyncCall(QDBusMessage::createMethodCall(QLatin1String(service), requestPath_,
                                                      requestInterface, QStringLiteral("Close")));
        unwatchRequest();
    }
    closeSession(true);
    if (remote_ >= 0) {
        ::close(remote_);
        remote_ = -1;
    }
    node_ = 0;
    step_ = Step::Idle;
}

// tell says whether the portal should be sent Close, which makes sense only while the session
// exists at its end. The subscription is removed first, so that this side's own Close cannot come
// back as a Closed signal.
void ScreenCastPortal::closeSession(bool tell) {
    if (sessionPath_.isEmpty()) {
        return;
    }
    bus_.disconnect(QLatin1String(service), sessionPath_, sessionInterface,
                    QStringLiteral("Closed"), this, SLOT(onSessionClosed(QVariantMap)));
    if (tell && bus_.isConnected()) {
        bus_.asyncCall(QDBusMessage::createMethodCall(QLatin1String(service), sessionPath_,
                                                      sessionInterface, QStringLiteral("Close")));
    }
    sessionPath_.clear();
}

}  // namespace kavex2
