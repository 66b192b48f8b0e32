// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/MirrorSetup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include "kavex2/LogCategories.h"
#include "kavex2/MirrorWindow.h"
#include "kavex2/ScreenCapture.h"
#include "kavex2/ScreenCastPortal.h"

namespace kavex2 {

namespace {

// Chooses what the TV window mirrors and connects that source to the window. openMirror resolves
// the screen name, then the source, and builds a capture and a window joined by signals. A source
// that cannot be used still gives a window, without a capture and with a notice saying why; only
// an unknown screen name makes it return false. For the portal, startPortal is a second step that
// needs both objects: it asks the desktop for a stream and hands it to the capture, asking again
// after a delay when the stream ends.
QRect nativeGeometry(const QScreen* screen) {
    const QRect geometry = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(qRound(geometry.x() * ratio), qRound(geometry.y() * ratio),
                 qRound(geometry.width() * ratio), qRound(geometry.height() * ratio));
}

// The rest of the desktop: every screen beside the TV, so that the TV never shows itself.
QRect otherScreens(const QScreen* tv) {
    // Starts null, and uniting a null rectangle with another gives the other, so the result stays
    // empty when the TV has no siblings; openMirror tests for that.
    QRect area;
    for (const QScreen* screen : tv->virtualSiblings()) {
        if (screen != tv) {
            area |= nativeGeometry(screen);
        }
    }
    return area;
}

}  // namespace

// The text describes the choices openMirror makes for 'auto', 'portal' and a TV screen, so a
// change to those branches needs a change here too.
QString mirrorHelp() {
    return QStringLiteral(
        "Mirror the X display SOURCE (':0', ':0.1', or 'auto' for the display the service runs "
        "on; with --tv, auto is every screen but the TV), or with 'portal' the monitor the "
        "desktop shares through its screen cast portal (PipeWire), into the TV window, captured "
        "with GStreamer. Under Wayland (WAYLAND_DISPLAY set) auto is the portal. Frames are in "
        "device points with the origin at the top left: the device "
        "area, 320 x 480 in portrait and 480 x 320 in landscape, is fitted into the TV screen "
        "(the whole window with --tv), centred and keeping its shape, and the frame in force for "
        "the orientation of the last frame command receives the whole captured picture, scaled "
        "to its rectangle. Nothing is drawn outside the window. While flip is on the picture is "
        "mirrored left to right; while output is off the screen is black. The pixels never leave "
        "the machine: they are only painted into this window.");
}

bool openMirror(const QString& source, const QString& screenName, const ServiceState& state,
                std::unique_ptr<ScreenCapture>& capture, std::unique_ptr<QWidget>& window) {
    QScreen* tv = nullptr;
    if (!screenName.isEmpty()) {
        // Screens of the display's own X screen first: names repeat across X screens.
        QList<QScreen*> screens = QGuiApplication::primaryScreen()->virtualSiblings();
        for (QScreen* screen : QGuiApplication::screens()) {
            if (!screens.contains(screen)) {
                screens << screen;
            }
        }
        QStringList names;
        for (QScreen* screen : screens) {
            names << screen->name();
            // The first match wins, so a screen of the primary's own X screen is preferred to a
            // namesake elsewhere. The loop runs on after a match because the warning needs the
            // full list of names.
            if (!tv && screen->name() == screenName) {
                tv = screen;
            }
        }
        if (!tv) {
            qCWarning(mirrorLog, "kavex2-service: --tv: no screen named '%s' (the screens are: %s)",
                      qUtf8Printable(screenName), qUtf8Printable(names.join(QStringLiteral(", "))));
            // Returns before capture and window are touched, so the caller's pointers stay as they
            // were.
            return false;
        }
    }

    QString notice;
    // Logs the reason and keeps it for the window's notice; it does not end openMirror, which goes
    // on to build a window without a capture.
    const auto demo = [&notice](const QString& why) {
        qCWarning(mirrorLog, "kavex2-service: %s: showing the demo picture", qUtf8Printable(why));
        notice = why;
    };
    // An explicit 'portal' works whatever the environment; 'auto' picks it when WAYLAND_DISPLAY is
    // set, even to an empty value.
    const bool portal =
        source == QLatin1String(ScreenCapture::portalSource) ||
        (source == QLatin1String("auto") && qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
    if (portal) {
        capture = std::make_unique<ScreenCapture>(QLatin1String(ScreenCapture::portalSource));
        if (!capture->available()) {
            // The message has to be read before the reset destroys the capture that supplies it.
            demo(capture->missingMessage());
            capture.reset();
        }
    } else if (!source.isEmpty()) {
        QString display = source;
        // Stays empty for a display named outright, even with a TV screen; only 'auto' with a TV
        // narrows the capture to an area.
        QRect area;
        bool usable = true;
        if (source == QLatin1String("auto")) {
            display = qEnvironmentVariable("DISPLAY");
            if (display.isEmpty()) {
                demo(
                    QStringLiteral("--mirror auto captures an X display, or under Wayland the "
                                   "desktop portal, and DISPLAY and WAYLAND_DISPLAY are unset"));
                usable = false;
            } else if (tv) {
                area = otherScreens(tv);
                if (area.isEmpty()) {
                    demo(QStringLiteral("--mirror auto: no screen beside %1 to mirror")
                             .arg(screenName));
                    usable = false;
                }
            }
        }
        if (usable) {
            capture = std::make_unique<ScreenCapture>(display, area);
            if (!capture->available()) {
                demo(capture->missingMessage());
                capture.reset();
            }
        }
    }

    // The window gets a plain pointer, null when there is no capture; ownership of the capture
    // stays with the caller's unique_ptr.
    auto mirror = std::make_unique<MirrorWindow>(state, capture.get(), tv != nullptr);
    mirror->setNotice(notice);
    if (tv) {
        mirror->setWindowFlag(Qt::FramelessWindowHint);
        // Forces the native window into being: before that windowHandle() is null for a widget not
        // yet shown, and the next line would dereference it.
        mirror->winId();
        mirror->windowHandle()->setScreen(tv);
        mirror->setGeometry(tv->geometry());
        // Shown by the caller once it may: full screen is then what show() brings up.
        mirror->setWindowState(Qt::WindowFullScreen);
    }
    if (capture) {
        // Both connections are made before start(), so that no early signal is missed.
        QObject::connect(capture.get(), &ScreenCapture::frameArrived, mirror.get(),
                         &MirrorWindow::pictureChanged);
        QObject::connect(capture.get(), &ScreenCapture::liveChanged, mirror.get(),
                         qOverload<>(&QWidget::update));
        capture->start();
    }
    window = std::move(mirror);
    return true;
}

// The portal is a child of the capture and the timer a child of the portal, so all go when the
// capture does. The connections end with the capture, not with the window, so the window must stay
// alive as long as these signals can arrive.
void startPortal(const QString& stateDirectory, ScreenCapture& capture, MirrorWindow& window) {
    // Kept here, not in the capture process, so that a new capture process opens no new dialog.
    auto* portal = new ScreenCastPortal(stateDirectory, QDBusConnection::sessionBus(), &capture);
    // Once per ended stream, and never after a refusal: no dialog loop.
    auto* again = new QTimer(portal);
    again->setSingleShot(true);
    again->setInterval(ScreenCapture::retryMilliseconds);
    QObject::connect(again, &QTimer::timeout, portal, &ScreenCastPortal::start);
    QObject::connect(portal, &ScreenCastPortal::started, &capture,
                     [portal, &capture, &window](quint32 node) {
                         // Clears whatever an earlier failure left on the window, now that a
                         // stream is there.
                         window.setNotice({});
                         capture.setStream(portal->remote(), node);
                     });
    QObject::connect(portal, &ScreenCastPortal::failed, &capture,
                     [&capture, &window](ScreenCastPortal::Outcome, const QString& message) {
                         qCWarning(mirrorLog, "kavex2-service: %s: showing the demo picture",
                                   qUtf8Printable(message));
                         // The timer is not started here, so after a failure the notice stays and
                         // nothing asks the desktop again.
                         capture.dropStream();
                         window.setNotice(message);
                     });
    QObject::connect(portal, &ScreenCastPortal::ended, &capture,
                     [again, &capture](const QString& reason) {
                         qCWarning(mirrorLog,
                                   "kavex2-service: no picture from portal (%s); asking the "
                                   "desktop again in %d s",
                                   qUtf8Printable(reason), ScreenCapture::retryMilliseconds / 1000);
                         // The old stream is dropped at once, while the new request waits for the
                         // timer; a second end in that time restarts the wait instead of adding
                         // another request.
                         capture.dropStream();
                         again->start();
                     });
    // Comes last, so that the handlers are in place whenever the outcome is signalled.
    portal->start();
}

}  // namespace kavex2
