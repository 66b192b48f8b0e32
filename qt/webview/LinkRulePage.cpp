// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/webview/LinkRulePage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEngineSettings>

#include "platform/Platform.h"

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

// How long after a tap or key the navigation it starts may take to arrive.
constexpr int GestureMilliseconds = 1500;
// A page opened as a new window that has not navigated by then never will.
constexpr int CatcherMilliseconds = 1000;

// The engine asks before a page with a beforeunload handler is left with this question.
bool isLeaveQuestion(const QString& msg) {
    return msg == QCoreApplication::translate("QWebEnginePage",
                                              "Are you sure you want to leave this page? Changes "
                                              "that you made may not be saved.");
}

// Takes the first navigation of a page opened as a new window and makes it a navigation of the
// owner, then goes away; one that never navigates goes away all the same.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, LinkRulePage* owner)
        : QWebEnginePage(profile, owner), owner_(owner) {
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        QTimer::singleShot(CatcherMilliseconds, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && !handed_) {
            handed_ = true;
            if (owner_) {
                owner_->navigateFromNewWindow(url, type);
            }
            deleteLater();
        }
        return false;
    }
    void javaScriptAlert(const QUrl& /*securityOrigin*/, const QString& /*msg*/) override {}
    bool javaScriptConfirm(const QUrl& /*securityOrigin*/, const QString& msg) override {
        return isLeaveQuestion(msg);
    }
    bool javaScriptPrompt(const QUrl& /*securityOrigin*/, const QString& /*msg*/,
                          const QString& /*defaultValue*/, QString* /*result*/) override {
        return false;
    }

private:
    QPointer<LinkRulePage> owner_;
    bool handed_ = false;
};

}  // namespace

LinkRulePage::LinkRulePage(QWebEngineProfile* profile, WebPageCallbacks callbacks, QObject* parent)
    : QWebEnginePage(profile, parent), callbacks_(std::move(callbacks)) {
    // Without this a mail link reaches the rule only after a real click; with it every
    // unknown scheme asks acceptNavigationRequest, which then decides.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // A script opens no windows; a link the user taps that asks for one still can.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    connect(this, &QWebEnginePage::loadingChanged, this, &LinkRulePage::loadingChanged);
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (callbacks_.loadFinished) {
            callbacks_.loadFinished(ok);
        }
    });
    connect(this, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (callbacks_.loadProgress) {
            callbacks_.loadProgress(percent);
        }
    });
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

void LinkRulePage::noteUserGesture() {
    gesture_.setRemainingTime(GestureMilliseconds);
}

unsigned LinkRulePage::ruleType(NavigationType type) {
    switch (type) {
        case NavigationTypeLinkClicked:
        case NavigationTypeFormSubmitted: {
            // One gesture starts one navigation at most.
            const bool byUser = !gesture_.hasExpired();
            gesture_ = QDeadlineTimer();
            if (!byUser) {
                return kavex::NavigationTypeOther;
            }
            return type == NavigationTypeLinkClicked ? kavex::NavigationTypeLinkClicked
                                                     : kavex::NavigationTypeFormSubmitted;
        }
        case NavigationTypeBackForward:
            return kavex::NavigationTypeBackForward;
        case NavigationTypeReload:
            return kavex::NavigationTypeReload;
        default:
            return kavex::NavigationTypeOther;
    }
}

bool LinkRulePage::decide(const QUrl& url, NavigationType type) {
    const bool ruleLoads = callbacks_.shouldStart &&
                           callbacks_.shouldStart(url.toString(QUrl::FullyEncoded), ruleType(type));
    if (ruleLoads && !engineLoads(url)) {
        // An address the rule lets in that the engine must not load (a local file) cannot show.
        QTimer::singleShot(0, this, [this] { fail(); });
        return false;
    }
    return ruleLoads;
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
    const bool wasAwaiting = awaitingAccepted_;
    const bool accepted = decide(url, type);
    awaitingAccepted_ = accepted;
    if (accepted) {
        failureReported_ = false;
    } else if (type == NavigationTypeRedirect && wasAwaiting) {
        // A page of the site that moves off it did not load here.
        QTimer::singleShot(0, this, [this] { fail(); });
    }
    return accepted;
}

void LinkRulePage::navigateFromNewWindow(const QUrl& url, NavigationType type) {
    if (decide(url, type)) {
        load(url);
    }
}

void LinkRulePage::downloadRefused() {
    QTimer::singleShot(0, this, [this] { fail(); });
}

QWebEnginePage* LinkRulePage::createWindow(WebWindowType /*type*/) {
    return new NewWindowCatcher(profile(), this);
}

void LinkRulePage::javaScriptAlert(const QUrl& /*securityOrigin*/, const QString& /*msg*/) {}

bool LinkRulePage::javaScriptConfirm(const QUrl& /*securityOrigin*/, const QString& msg) {
    // Leaving a page is never held up; any other question is answered no.
    return isLeaveQuestion(msg);
}

bool LinkRulePage::javaScriptPrompt(const QUrl& /*securityOrigin*/, const QString& /*msg*/,
                                    const QString& /*defaultValue*/, QString* /*result*/) {
    return false;
}

void LinkRulePage::loadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        return;
    }
    // An error status comes with the server's own page, which is shown as it came.
    const bool shown = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                       (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                        info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain);
    const bool failed = !shown && awaitingAccepted_;
    awaitingAccepted_ = false;
    if (failed) {
        fail();
    }
}

void LinkRulePage::fail() {
    if (failureReported_) {
        return;
    }
    failureReported_ = true;
    awaitingAccepted_ = false;
    if (callbacks_.loadFailed) {
        callbacks_.loadFailed();
    }
}

}  // namespace kavex::qt
