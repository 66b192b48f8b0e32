// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/MirrorSetup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <cstdio>

#include "kavex2/MirrorWindow.h"
#include "kavex2/ScreenCapture.h"

namespace kavex2 {

namespace {

void say(const QString& message) {
    std::fprintf(stderr, "kavex2-service: %s\n", qUtf8Printable(message));
}

QRect nativeGeometry(const QScreen* screen) {
    const QRect geometry = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(qRound(geometry.x() * ratio), qRound(geometry.y() * ratio),
                 qRound(geometry.width() * ratio), qRound(geometry.height() * ratio));
}

// The rest of the desktop: every screen beside the TV, so that the TV never shows itself.
QRect otherScreens(const QScreen* tv) {
    QRect area;
    for (const QScreen* screen : tv->virtualSiblings()) {
        if (screen != tv) {
            area |= nativeGeometry(screen);
        }
    }
    return area;
}

}  // namespace

QString mirrorHelp() {
    return QStringLiteral(
        "Mirror the X display SOURCE (':0', ':0.1', or 'auto' for the display the service runs "
        "on; with --tv, auto is every screen but the TV) into the TV window, captured with "
        "GStreamer. Frames are in device points with the origin at the top left: the device "
        "area, 320 x 480 in portrait and 480 x 320 in landscape, is fitted into the TV screen "
        "(the whole window with --tv), centred and keeping its shape, and the frame in force for "
        "the orientation of the last frame command receives the whole captured picture, scaled "
        "to its rectangle. Nothing is drawn outside the window. While flip is on the picture is "
        "mirrored left to right; while output is off the screen is black. The pixels never leave "
        "the machine: they are only painted into this window.");
}

bool openMirror(const QString& source, const QString& screenName, const ServiceState& state,
                bool verbose, std::unique_ptr<ScreenCapture>& capture,
                std::unique_ptr<QWidget>& window) {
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
            if (!tv && screen->name() == screenName) {
                tv = screen;
            }
        }
        if (!tv) {
            say(QStringLiteral("--tv: no screen named '%1' (the screens are: %2)")
                    .arg(screenName, names.join(QStringLiteral(", "))));
            return false;
        }
    }

    if (!source.isEmpty()) {
        QString display = source;
        QRect area;
        bool usable = true;
        if (source == QLatin1String("auto")) {
            display = qEnvironmentVariable("DISPLAY");
            if (display.isEmpty()) {
                say(
                    QStringLiteral("--mirror auto captures an X display, and DISPLAY is unset: "
                                   "showing the demo picture"));
                usable = false;
            } else if (tv) {
                area = otherScreens(tv);
                if (area.isEmpty()) {
                    say(QStringLiteral("--mirror auto: no screen beside %1 to mirror: showing "
                                       "the demo picture")
                            .arg(screenName));
                    usable = false;
                }
            }
        }
        if (usable) {
            capture = std::make_unique<ScreenCapture>(display, area);
            if (!capture->available()) {
                say(capture->missingMessage() + QStringLiteral(": showing the demo picture"));
                capture.reset();
            }
        }
    }

    auto mirror = std::make_unique<MirrorWindow>(state, capture.get(), tv != nullptr, verbose);
    if (tv) {
        mirror->setWindowFlag(Qt::FramelessWindowHint);
        mirror->winId();
        mirror->windowHandle()->setScreen(tv);
        mirror->setGeometry(tv->geometry());
        // Shown by the caller once it may: full screen is then what show() brings up.
        mirror->setWindowState(Qt::WindowFullScreen);
    }
    if (capture) {
        QObject::connect(capture.get(), &ScreenCapture::frameArrived, mirror.get(),
                         &MirrorWindow::pictureChanged);
        QObject::connect(capture.get(), &ScreenCapture::liveChanged, mirror.get(),
                         qOverload<>(&QWidget::update));
        capture->start();
    }
    window = std::move(mirror);
    return true;
}

}  // namespace kavex2
