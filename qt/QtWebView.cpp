// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/QtWebView.h"

#include <unistd.h>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLayout>
#include <QLibraryInfo>
#include <QTimer>
#include <QUrl>

#include "qt/Translations.h"
#include "qt/WebViewPlugin.h"

namespace kavex::qt {

namespace {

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
