#include "platform/qt/webview/LinkRulePage.h"

#include <QPointer>
#include <QWebEngineSettings>

namespace kavex::qt {

namespace {

// Schemes the engine loads by itself. An accepted navigation with any other scheme would be
// handed to the desktop by the engine, past the panel's own filter.
bool engineLoads(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("data") || scheme == QLatin1String("about") ||
           scheme == QLatin1String("blob");
}

// Takes the first navigation of a page opened as a new window and makes it a navigation of the
// owner, then goes away.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, QWebEnginePage* owner)
        : QWebEnginePage(profile, owner), owner_(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool isMainFrame) override {
        if (isMainFrame && !handed_) {
            handed_ = true;
            if (owner_) {
                owner_->load(url);
            }
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWebEnginePage> owner_;
    bool handed_ = false;
};

}  // namespace

LinkRulePage::LinkRulePage(QWebEngineProfile* profile, WebPageCallbacks callbacks, QObject* parent)
    : QWebEnginePage(profile, parent), callbacks_(std::move(callbacks)) {
    // Without this a mail link reaches the rule only after a real click; with it every
    // unknown scheme asks acceptNavigationRequest, which then decides.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    connect(this, &QWebEnginePage::loadFinished, this, &LinkRulePage::finished);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int /*exitCode*/) {
                if (status != NormalTerminationStatus && callbacks_.engineFailed) {
                    callbacks_.engineFailed();
                }
            });
}

void LinkRulePage::showHtml(const QString& html) {
    ownHtmlPending_ = true;
    awaitingAccepted_ = false;
    setHtml(html, QUrl());
}

bool LinkRulePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame) {
        // Frames inside a page load what the engine loads itself and never reach the system.
        return engineLoads(url);
    }
    if (ownHtmlPending_ && url.scheme() == QLatin1String("data")) {
        ownHtmlPending_ = false;
        return true;
    }
    ownHtmlPending_ = false;
    const bool accepted =
        callbacks_.shouldStart &&
        callbacks_.shouldStart(url.toString(QUrl::FullyEncoded), static_cast<unsigned>(type)) &&
        engineLoads(url);
    awaitingAccepted_ = accepted;
    return accepted;
}

QWebEnginePage* LinkRulePage::createWindow(WebWindowType /*type*/) {
    return new NewWindowCatcher(profile(), this);
}

void LinkRulePage::finished(bool ok) {
    const bool failed = !ok && awaitingAccepted_;
    awaitingAccepted_ = false;
    if (failed && callbacks_.loadFailed) {
        callbacks_.loadFailed();
    }
    if (callbacks_.loadFinished) {
        callbacks_.loadFinished(ok);
    }
}

}  // namespace kavex::qt
