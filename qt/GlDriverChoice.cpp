// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/GlDriverChoice.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

// QtGui's process-wide GL share context, which the application makes at its start when asked
// by Qt::AA_ShareOpenGLContexts; exported by QtGui but left out of its public headers.
void qt_gl_set_global_share_context(QOpenGLContext* context);
QOpenGLContext* qt_gl_global_share_context();

namespace kavex::qt {

namespace {

constexpr const char* GlIntegrationVariable = "QT_XCB_GL_INTEGRATION";
bool glDriverForgone = false;
// Wayland's EGL client integration maps the GL driver when the first window is made.
constexpr const char* WaylandBufferVariable = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
bool waylandBuffersForgone = false;

QtMessageHandler shownMessages = nullptr;

// Without a buffer integration Qt says so twice; that is what was asked for.
void dropBufferIntegrationLines(QtMsgType type, const QMessageLogContext& context,
                                const QString& message) {
    if (type == QtWarningMsg && qstrcmp(context.category, "qt.qpa.wayland") == 0 &&
        (message.startsWith(QLatin1String("Failed to load client buffer integration")) ||
         message.startsWith(QLatin1String("Available client buffer integrations")))) {
        return;
    }
    shownMessages(type, context, message);
}

}  // namespace

void shareGlContexts() {
    if (qt_gl_global_share_context() != nullptr) {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    qt_gl_set_global_share_context(context);
}

void forgoGlDriver() {
    // Without it the engine, asking whether GL may run on threads, has the X GL integration load
    // the driver: tens of milliseconds and megabytes at the first page, for nothing drawn.
    if (!qEnvironmentVariableIsSet(GlIntegrationVariable)) {
        qputenv(GlIntegrationVariable, "none");
        glDriverForgone = true;
    }
    // The panel's windows are drawn in shared memory; under Wayland the driver would come at the
    // first window already.
    if (!qEnvironmentVariableIsSet(WaylandBufferVariable)) {
        qputenv(WaylandBufferVariable, "none");
        waylandBuffersForgone = true;
    }
}

void settleGlDriverChoice() {
    // The X and Wayland platforms read the choice once, at their first question about GL: asked
    // now, the choice need not stay in the environment of the processes the panel starts.
    const QString platform = QGuiApplication::platformName();
    if (glDriverForgone && platform == QLatin1String("xcb")) {
        QOpenGLContext::supportsThreadedOpenGL();
    }
    if (waylandBuffersForgone && platform.startsWith(QLatin1String("wayland"))) {
        // Qt's lines about the missing integration stay out of the terminal, unless the user
        // has chosen what Qt logs.
        const bool quiet = !qEnvironmentVariableIsSet("QT_LOGGING_RULES") &&
                           !qEnvironmentVariableIsSet("QT_LOGGING_CONF");
        if (quiet) {
            shownMessages = qInstallMessageHandler(dropBufferIntegrationLines);
        }
        QOpenGLContext::supportsThreadedOpenGL();
        if (quiet) {
            qInstallMessageHandler(shownMessages);
        }
    }
    if (glDriverForgone) {
        qunsetenv(GlIntegrationVariable);
        glDriverForgone = false;
    }
    if (waylandBuffersForgone) {
        qunsetenv(WaylandBufferVariable);
        waylandBuffersForgone = false;
    }
}

}  // namespace kavex::qt
