// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDeadlineTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <optional>

#include "qt/WebEngineFactory.h"

namespace kavex::qt {

// A page whose main-frame navigations pass the panel's link rule. A load the rule let through
// that does not finish is the load failure; a refused navigation also ends its load and is none.
// A page the server answered with an error status is shown as it came.
class LinkRulePage : public QWebEnginePage {
    Q_OBJECT
public:
    LinkRulePage(QWebEngineProfile* profile, WebPageCallbacks callbacks, QObject* parent);

    // The page's own text: its data: address comes back as a main-frame navigation and is
    // let through without the rule.
    void showHtml(const QString& html);

    // A tap, click or key of the user's on the page: the link or form it activates may reach
    // the system.
    void noteUserGesture();
    // The page's own report of the link or form a real tap or key of the user's activated.
    enum class Activated { Link, Form };
    void noteActivation(Activated what, const QUrl& address);
    // The first navigation of a page opened as a new window, made a navigation of this page.
    void navigateFromNewWindow(const QUrl& url, NavigationType type);
    // The accepted load turned into a download, which is never saved.
    void downloadRefused();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // A link that asks for a new window opens in this page, through the rule.
    QWebEnginePage* createWindow(WebWindowType type) override;
    // The maker's pages need no dialogs: none is ever shown.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    // Console messages are never kept or written anywhere.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    struct Activation {
        Activated what;
        QUrl address;
        QDeadlineTimer until;
    };

    // The navigation type the rule sees; a link or form counts only when it leads where the
    // user's own activation pointed.
    unsigned ruleType(const QUrl& url, NavigationType type);
    bool userActivated(const QUrl& url, NavigationType type);
    void watchActivations();
    // A page that turns away stops running; the next load starts it afresh.
    void restWhenHidden();
    // A title change or console message of the page's.
    void noteChatter();
    bool decide(const QUrl& url, NavigationType type);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void fail();

    WebPageCallbacks callbacks_;
    bool ownHtmlPending_ = false;
    bool awaitingAccepted_ = false;
    bool failureReported_ = false;
    // Until when the user's last gesture may activate a link or form.
    QDeadlineTimer gesture_;
    // What that gesture activated, until a navigation to it arrives.
    std::optional<Activation> activation_;
    // The page's chatter in the current second.
    QDeadlineTimer chatterSecond_;
    int chatter_ = 0;
};

}  // namespace kavex::qt
