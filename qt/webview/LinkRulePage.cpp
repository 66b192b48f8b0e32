// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/webview/LinkRulePage.h"

#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "platform/AddressSchemes.h"
#include "platform/Platform.h"

namespace kavex::qt {

namespace {

// Schemes the engine loads by itself. An accepted navigation with any other scheme would be
// handed to the desktop by the engine, past the panel's own filter.
bool engineLoads(const QUrl& url) {
    return schemeAllows(url.scheme().toStdString(), SchemeUse::Engine);
}

// How long after a tap or key the navigation it starts may take to arrive.
constexpr int GestureMilliseconds = 1500;

// Runs in a world of its own, which the page's scripts cannot reach, in the main frame of every
// page: tells the panel the address of the link or form that a real tap, click or key of the
// user's activated. Events that scripts make are not trusted and are never told.
constexpr const char* ActivationScript = R"(
(function () {
    let gate = null;
    const waiting = [];
    const tell = (what, address) => {
        if (gate) { gate.activated(what, address); } else { waiting.push([what, address]); }
    };
    new QWebChannel(qt.webChannelTransport, (channel) => {
        gate = channel.objects.gate;
        for (const [what, address] of waiting.splice(0)) { gate.activated(what, address); }
    });
    const formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'action').get;
    const submits = (node) =>
        ((node instanceof HTMLButtonElement && node.type === 'submit') ||
         (node instanceof HTMLInputElement && (node.type === 'submit' || node.type === 'image')))
        && node.form;
    addEventListener('click', (event) => {
        if (!event.isTrusted) { return; }
        for (const node of event.composedPath()) {
            if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) &&
                node.hasAttribute('href')) {
                tell(0, node.href);
                return;
            }
            if (node instanceof SVGAElement) {
                tell(0, new URL(node.href.baseVal, document.baseURI).href);
                return;
            }
            if (submits(node)) {
                tell(1, node.hasAttribute('formaction') ? node.formAction
                                                        : formAction.call(node.form));
                return;
            }
        }
    }, true);
    addEventListener('keydown', (event) => {
        const field = event.target;
        if (event.isTrusted && event.key === 'Enter' && field instanceof HTMLInputElement &&
            field.form) {
            tell(1, formAction.call(field.form));
        }
    }, true);
})();
)";

// More title changes and console messages than this in one second are a flood: the engine hands
// each to the panel's main thread, which falls behind a page that makes them without end and
// queues them by the million. The maker's pages make a few at most.
constexpr int ChatterPerSecond = 200;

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

// The page's reports of what the user activated; the only object the page's channel offers.
class ActivationGate : public QObject {
    Q_OBJECT
public:
    explicit ActivationGate(LinkRulePage* page) : QObject(page), page_(page) {}

public slots:
    void activated(int what, const QString& address) {
        if (page_ && (what == 0 || what == 1)) {
            page_->noteActivation(
                what == 0 ? LinkRulePage::Activated::Link : LinkRulePage::Activated::Form,
                QUrl(address));
        }
    }

private:
    QPointer<LinkRulePage> page_;
};

}  // namespace

LinkRulePage::LinkRulePage(QWebEngineProfile* profile, WebPageCallbacks callbacks, QObject* parent)
    : QWebEnginePage(profile, parent), callbacks_(std::move(callbacks)) {
    // Without this a mail link reaches the rule only after a real click; with it every
    // unknown scheme asks acceptNavigationRequest, which then decides.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // A script opens no windows; a link the user taps that asks for one still can.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    watchActivations();
    restWhenHidden();
    connect(this, &QWebEnginePage::titleChanged, this, &LinkRulePage::noteChatter);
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

void LinkRulePage::watchActivations() {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!library.open(QIODevice::ReadOnly)) {
        // Without its channel the page reports nothing, and no link reaches the system.
        return;
    }
    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("gate"), new ActivationGate(this));
    setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("kavex-activation"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromUtf8(library.readAll()) +
                         QString::fromLatin1(ActivationScript));
    scripts().insert(script);
}

void LinkRulePage::restWhenHidden() {
    connect(this, &QWebEnginePage::visibleChanged, this, [this](bool visible) {
        if (visible) {
            return;
        }
        // Once the view has told the engine, which refuses to discard a page it thinks shown.
        QTimer::singleShot(0, this, [this] {
            if (!isVisible()) {
                setLifecycleState(LifecycleState::Discarded);
            }
        });
    });
}

void LinkRulePage::noteChatter() {
    if (chatterSecond_.hasExpired()) {
        chatterSecond_.setRemainingTime(1000);
        chatter_ = 0;
    }
    if (++chatter_ != ChatterPerSecond) {
        return;
    }
    // The page is cut short as a renderer that died would be: the failure text takes its place.
    const qint64 renderer = renderProcessPid();
    if (renderer > 0 && renderer != QCoreApplication::applicationPid()) {
        ::kill(static_cast<pid_t>(renderer), SIGKILL);
    }
}

void LinkRulePage::noteUserGesture() {
    gesture_.setRemainingTime(GestureMilliseconds);
}

void LinkRulePage::noteActivation(Activated what, const QUrl& address) {
    // A report counts only with a real input of the user's behind it, once.
    if (gesture_.hasExpired() || !address.isValid()) {
        return;
    }
    gesture_ = QDeadlineTimer();
    activation_ = Activation{what, address, QDeadlineTimer(GestureMilliseconds)};
}

bool LinkRulePage::userActivated(const QUrl& url, NavigationType type) {
    if (!activation_ || activation_->until.hasExpired()) {
        activation_.reset();
        return false;
    }
    bool leadsThere = false;
    if (activation_->what == Activated::Link) {
        leadsThere = type == NavigationTypeLinkClicked && url == activation_->address;
    } else {
        // A form sent with GET carries its fields in the query.
        constexpr auto bare = QUrl::RemoveQuery | QUrl::RemoveFragment;
        leadsThere = type == NavigationTypeFormSubmitted &&
                     url.adjusted(bare) == activation_->address.adjusted(bare);
    }
    // One activation starts one navigation at most; one that leads elsewhere is the page's.
    if (leadsThere) {
        activation_.reset();
    }
    return leadsThere;
}

unsigned LinkRulePage::ruleType(const QUrl& url, NavigationType type) {
    switch (type) {
        case NavigationTypeLinkClicked:
        case NavigationTypeFormSubmitted:
            if (!userActivated(url, type)) {
                return kavex::NavigationTypeOther;
            }
            return type == NavigationTypeLinkClicked ? kavex::NavigationTypeLinkClicked
                                                     : kavex::NavigationTypeFormSubmitted;
        case NavigationTypeBackForward:
            return kavex::NavigationTypeBackForward;
        case NavigationTypeReload:
            return kavex::NavigationTypeReload;
        default:
            return kavex::NavigationTypeOther;
    }
}

bool LinkRulePage::decide(const QUrl& url, NavigationType type) {
    const bool ruleLoads =
        callbacks_.shouldStart &&
        callbacks_.shouldStart(url.toString(QUrl::FullyEncoded), ruleType(url, type));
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

void LinkRulePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/,
                                            const QString& /*message*/, int /*lineNumber*/,
                                            const QString& /*sourceID*/) {
    noteChatter();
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

#include "LinkRulePage.moc"
