// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The web view plugin: a QWebEngineView whose page applies the panel's link rule.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstring>

#include "logging/Logging.h"
#include "qt/WebEngineFactory.h"
#include "qt/webview/LinkRulePage.h"

namespace kavex::qt {

namespace {

// A tap, click or activating key on the view, told to its page: only these let a link or a form
// reach the system.
class GestureWatcher : public QObject {
public:
    GestureWatcher(QWebEngineView* view, LinkRulePage* page)
        : QObject(view), view_(view), page_(page) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (isGesture(event) && view_ && page_ && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == view_ || view_->isAncestorOf(widget)) {
                page_->noteUserGesture();
            }
        }
        return false;
    }

private:
    static bool isGesture(const QEvent* event) {
        switch (event->type()) {
            case QEvent::MouseButtonRelease:
            case QEvent::TouchEnd:
                return true;
            case QEvent::KeyPress: {
                const int key = static_cast<const QKeyEvent*>(event)->key();
                return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
            }
            default:
                return false;
        }
    }

    QPointer<QWebEngineView> view_;
    QPointer<LinkRulePage> page_;
};

// At its first page the engine writes some twenty lines on how it set itself up, which say
// nothing to a user: an account in its context's category, and a warning without a category that
// it found no GL to draw with, which the page never needs. Both go by the context's category, so
// that rules of the user's own (QT_LOGGING_RULES, QT_LOGGING_CONF), which come after these,
// still bring them back.
Q_LOGGING_CATEGORY(engineContext, "qt.webenginecontext")

constexpr const char* NoGlWarning = "No suitable graphics backend found";
QtMessageHandler nextHandler = nullptr;

void engineMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && context.category != nullptr &&
        std::strcmp(context.category, "default") == 0 &&
        message.trimmed() == QLatin1String(NoGlWarning)) {
        if (!engineContext().isInfoEnabled()) {
            return;
        }
        QMessageLogContext moved(context.file, context.line, context.function,
                                 engineContext().categoryName());
        nextHandler(QtInfoMsg, moved, message);
        return;
    }
    nextHandler(type, context, message);
}

void quietEngineSetUp() {
    kavex::logging::addRules(
        QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false"));
    nextHandler = qInstallMessageHandler(engineMessage);
}

class WebEngineView : public EngineView {
public:
    WebEngineView(QWidget* parent, WebPageCallbacks callbacks) : view_(new QWebEngineView(parent)) {
        view_->setObjectName(QStringLiteral("webView"));
        // The default profile is off the record: nothing of the pages is kept on disk.
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        page_ = new LinkRulePage(profile, std::move(callbacks), view_);
        view_->setPage(page_);
        new GestureWatcher(view_, page_);
        // Nothing is ever saved; a page that turns out to be a download did not load.
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, page_,
                         [page = page_](QWebEngineDownloadRequest* download) {
                             download->cancel();
                             if (page) {
                                 page->downloadRefused();
                             }
                         });
    }

    ~WebEngineView() override { delete view_.data(); }

    QWidget* widget() const override { return view_; }

    void load(const QUrl& url) override {
        if (page_) {
            wake();
            page_->load(url);
        }
    }

    void putAway() override {
        if (page_ && !page_->isVisible() &&
            page_->lifecycleState() != QWebEnginePage::LifecycleState::Discarded) {
            page_->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
        }
    }

    void setHtml(const QString& html) override {
        if (page_) {
            wake();
            page_->showHtml(html);
        }
    }

    QUrl url() const override { return page_ ? page_->url() : QUrl(); }

private:
    void wake() {
        if (page_->lifecycleState() != QWebEnginePage::LifecycleState::Active) {
            page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        }
    }

    QPointer<QWebEngineView> view_;
    QPointer<LinkRulePage> page_;
};

}  // namespace

class WebEnginePlugin : public QObject, public WebEngineFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KavexWebEngineFactory_iid)
    Q_INTERFACES(kavex::qt::WebEngineFactory)
public:
    // Before the first view. The page draws in software and the engine composites without the
    // GPU: under X, making a GL context for it took longer than loading the whole page.
    WebEnginePlugin() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        quietEngineSetUp();
    }

    std::unique_ptr<EngineView> createView(QWidget* parent, WebPageCallbacks callbacks) override {
        return std::make_unique<WebEngineView>(parent, std::move(callbacks));
    }
};

}  // namespace kavex::qt

#include "WebEnginePlugin.moc"
