// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/QtWebView.h"

#include <unistd.h>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QTimer>
#include <QUrl>

#include "BuildSettings.h"
#include "qt/LogCategories.h"
#include "qt/Translations.h"

// QtGui's process-wide GL share context, which the application makes at its start when asked
// by Qt::AA_ShareOpenGLContexts; exported by QtGui but left out of its public headers.
void qt_gl_set_global_share_context(QOpenGLContext* context);
QOpenGLContext* qt_gl_global_share_context();

namespace kavex::qt {

namespace {

// The web engine asks for a process-wide GL share context and for its format. The page draws in
// software (the plugin tells Qt Quick so), so the context is left unmade on every platform.
void shareGlContexts() {
    if (qt_gl_global_share_context() != nullptr) {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    qt_gl_set_global_share_context(context);
}

constexpr const char* PluginFile = "kavex-webview.so";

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

// The engine ends the process when it cannot find its helper process, so look first, in the
// same places it does.
bool engineProcessFound() {
    const QString name = QStringLiteral("QtWebEngineProcess");
    const QString chosen = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!chosen.isEmpty()) {
        return QFileInfo::exists(chosen);
    }
    return QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name) ||
           QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                             QLatin1Char('/') + name);
}

}  // namespace

QStringList webViewPluginDirs() {
    const QString chosen = qEnvironmentVariable("KAVEX_PLUGIN_DIR");
    if (!chosen.isEmpty()) {
        return {chosen};
    }
    // Relative to the executable only, so that an install works at any prefix and nothing of
    // the build is compiled in: the installed layout first, then a build folder's plugins/ beside
    // the panel or beside the folder of a test or benchmark binary.
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QStringList dirs;
    for (const QString& relative : {QString::fromLatin1(build::WebViewPluginRelativeDir),
                                    QStringLiteral("../lib/kavex-tuner"), QStringLiteral("plugins"),
                                    QStringLiteral("../plugins")}) {
        const QString dir = QDir::cleanPath(appDir + relative);
        if (!dirs.contains(dir)) {
            dirs << dir;
        }
    }
    return dirs;
}

WebEngineFactory* loadWebViewPlugin(QString* loadedFrom) {
    // The engine looks for the share context as soon as its library loads.
    shareGlContexts();
    QStringList failures;
    for (const QString& dir : webViewPluginDirs()) {
        const QString file = dir + QLatin1Char('/') + QLatin1String(PluginFile);
        if (!QFileInfo::exists(file)) {
            failures << file + QStringLiteral(": no such file");
            continue;
        }
        // Never unloaded: the web engine does not survive being unloaded.
        QPluginLoader loader(file);
        if (auto* factory = qobject_cast<WebEngineFactory*>(loader.instance())) {
            if (loadedFrom != nullptr) {
                *loadedFrom = file;
            }
            return factory;
        }
        failures << file + QStringLiteral(": ") +
                        (loader.isLoaded() ? QStringLiteral("not a web view plugin")
                                           : loader.errorString().simplified());
    }
    qCWarning(pluginLog,
              "kavex-tuner: no web view plugin loaded, the information page shows its "
              "offline text; looked for %s",
              qUtf8Printable(failures.join(QStringLiteral("; "))));
    return nullptr;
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

QtWebView::QtWebView(QWidget* container)
    : container_(container), context_(std::make_unique<QObject>()) {
    if (!container_) {
        return;
    }
    // A blank page until the engine draws one, also in the page's turn.
    container_->setAutoFillBackground(true);
    QPalette palette = container_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    container_->setPalette(palette);
}

QtWebView::~QtWebView() = default;

void QtWebView::startEngine() {
    state_ = Engine::Missing;
    if (container_ && engineProcessFound()) {
        runEngine();
    }
    // What was asked meanwhile is carried out now, the newest request only.
    std::optional<std::string> address = std::move(pendingAddress_);
    std::optional<std::string> html = std::move(pendingHtml_);
    pendingAddress_.reset();
    pendingHtml_.reset();
    if (html) {
        loadHTMLString(*html);
    } else if (address) {
        loadAddress(*address);
    }
}

void QtWebView::runEngine() {
    // The engine's sandbox cannot run as root; anyone else keeps it.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    WebEngineFactory* factory = loadWebViewPlugin();
    if (factory == nullptr) {
        return;
    }
    WebPageCallbacks callbacks;
    callbacks.shouldStart = [this](const QString& address, unsigned navigationType) {
        return delegate_ != nullptr &&
               delegate_->shouldStartLoadWithRequest(this, address.toStdString(), navigationType);
    };
    callbacks.loadFailed = [this] {
        if (delegate_ != nullptr) {
            delegate_->didFailLoadWithError(this, "load failed");
        }
    };
    callbacks.engineFailed = [this] { engineFailed(); };
    callbacks.loadProgress = [this](int percent) {
        if (progress_ && progress_->isVisible()) {
            showProgress(percent);
        }
    };
    callbacks.loadFinished = [this](bool /*ok*/) { endProgress(); };
    engine_ = factory->createView(container_, std::move(callbacks));
    if (container_->layout() != nullptr) {
        container_->layout()->addWidget(engine_->widget());
    }
    state_ = Engine::Running;
    if (focusInside()) {
        takeFocus();
    }
}

void QtWebView::loadAddress(const std::string& address) {
    if (state_ != Engine::Missing) {
        showProgress(-1);
    }
    switch (state_) {
        case Engine::NotStarted:
            // The engine starts on the next round of the event loop, so that what the caller
            // does next (the page's turn) is not held up by it.
            state_ = Engine::Starting;
            QTimer::singleShot(0, context_.get(), [this] { startEngine(); });
            [[fallthrough]];
        case Engine::Starting:
            pendingAddress_ = address;
            pendingHtml_.reset();
            return;
        case Engine::Missing:
            // Without a web engine every load fails, as it would offline.
            QTimer::singleShot(0, context_.get(), [this] {
                if (delegate_ != nullptr) {
                    delegate_->didFailLoadWithError(this, "no web engine");
                }
            });
            return;
        case Engine::Running:
            break;
    }
    engineBroken_ = false;
    showBack(false);
    if (plain_) {
        plain_->hide();
    }
    if (engine_->widget() != nullptr) {
        engine_->widget()->show();
    }
    if (focusInside()) {
        takeFocus();
    }
    engine_->load(QUrl(QString::fromStdString(address)));
}

void QtWebView::loadHTMLString(const std::string& html) {
    endProgress();
    if (state_ == Engine::Starting) {
        pendingHtml_ = html;
        pendingAddress_.reset();
        return;
    }
    // The panel's own text has no link: the panel's own way back goes with it.
    showBack(true);
    if (state_ == Engine::Running && !engineBroken_) {
        engine_->setHtml(ownText(html));
        return;
    }
    showPlain(ownText(html));
}

void QtWebView::takeFocus() {
    if (!container_ || container_->isHidden()) {
        return;
    }
    if (back_ && !back_->isHidden()) {
        back_->setFocus(Qt::OtherFocusReason);
    } else if (plain_ && !plain_->isHidden()) {
        container_->setFocus(Qt::OtherFocusReason);
    } else if (engine_ && engine_->widget() != nullptr && !engineBroken_) {
        engine_->widget()->setFocus(Qt::OtherFocusReason);
    } else {
        container_->setFocus(Qt::OtherFocusReason);
    }
}

void QtWebView::pageClosed() {
    // Queued: the close may come from inside the page's own callbacks.
    QTimer::singleShot(0, context_.get(), [this] {
        if (engine_ && container_ && container_->isHidden()) {
            engine_->putAway();
        }
    });
}

bool QtWebView::focusInside() const {
    QWidget* focus = QApplication::focusWidget();
    return container_ && focus != nullptr &&
           (focus == container_ || container_->isAncestorOf(focus));
}

void QtWebView::showBack(bool shown) {
    if (!container_) {
        return;
    }
    if (!back_ && shown) {
        back_ = new QPushButton(QCoreApplication::translate("KavexTuner", "Back"), container_);
        back_->setObjectName(QStringLiteral("infoBack"));
        back_->setAccessibleName(back_->text());
        back_->setStyleSheet(
            QStringLiteral("QPushButton { background: #33353d; color: #e8e8e8;"
                           " border: 1px solid #4a4d57; border-radius: 6px; padding: 8px 16px;"
                           " font-weight: bold; margin: 8px; }"
                           "QPushButton:pressed { background: #50535e; }"));
        back_->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(back_, &QPushButton::clicked, context_.get(), [this] { goBack(); });
        if (auto* box = qobject_cast<QBoxLayout*>(container_->layout())) {
            box->insertWidget(0, back_, 0, Qt::AlignLeft);
        }
    }
    if (back_) {
        // What has the focus now may go: the focus moves with what shows.
        const bool focused = focusInside();
        back_->setVisible(shown);
        if (focused) {
            takeFocus();
        }
    }
}

void QtWebView::goBack() {
    if (delegate_ != nullptr) {
        delegate_->webViewDidRequestBack(this);
    }
}

void QtWebView::engineFailed() {
    if (engineBroken_) {
        return;
    }
    endProgress();
    engineBroken_ = true;
    // Queued: the engine is still inside its own signal.
    QTimer::singleShot(0, context_.get(), [this] {
        if (engine_ && engine_->widget() != nullptr) {
            engine_->widget()->hide();
        }
        if (delegate_ != nullptr) {
            delegate_->didFailLoadWithError(this, "web engine stopped");
        }
    });
}

void QtWebView::showPlain(const QString& text) {
    if (!container_) {
        return;
    }
    if (!plain_) {
        plain_ = new QLabel(container_);
        plain_->setObjectName(QStringLiteral("plainWebView"));
        plain_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        plain_->setTextFormat(Qt::RichText);
        plain_->setMargin(8);
        plain_->setAutoFillBackground(true);
        plain_->setStyleSheet(QStringLiteral("background: white; color: black;"));
        if (container_->layout() != nullptr) {
            container_->layout()->addWidget(plain_);
        }
    }
    plain_->setText(text);
    plain_->show();
}

// Until the engine says how far it has come (it may still be starting), the bar shows it is busy.
void QtWebView::showProgress(int percent) {
    if (!container_) {
        return;
    }
    if (!progress_) {
        progress_ = new QProgressBar(container_);
        progress_->setObjectName(QStringLiteral("infoProgress"));
        progress_->setTextVisible(false);
        progress_->setAccessibleName(QCoreApplication::translate("KavexTuner", "Loading"));
        progress_->setStyleSheet(
            QStringLiteral("QProgressBar { background: #1e1f24; border: none; }"
                           "QProgressBar::chunk { background: #7fb8ff; }"));
    }
    if (percent < 0) {
        progress_->setRange(0, 0);
    } else {
        progress_->setRange(0, 100);
        progress_->setValue(percent);
    }
    progress_->setGeometry(0, 0, container_->width(), 4);
    progress_->raise();
    progress_->show();
}

void QtWebView::endProgress() {
    if (progress_) {
        progress_->hide();
    }
}

}  // namespace kavex::qt
