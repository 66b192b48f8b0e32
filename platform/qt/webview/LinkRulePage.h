#pragma once

#include <QWebEnginePage>

#include "platform/qt/WebEngineFactory.h"

namespace kavex::qt {

// A page whose main-frame navigations pass the panel's link rule. A load the rule let through
// that does not finish is the load failure; a refused navigation also ends in
// loadFinished(false) and is none.
class LinkRulePage : public QWebEnginePage {
    Q_OBJECT
public:
    LinkRulePage(QWebEngineProfile* profile, WebPageCallbacks callbacks, QObject* parent);

    // The page's own text: its data: address comes back as a main-frame navigation and is
    // let through without the rule.
    void showHtml(const QString& html);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // A link that asks for a new window opens in this page, through the rule.
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void finished(bool ok);

    WebPageCallbacks callbacks_;
    bool ownHtmlPending_ = false;
    bool awaitingAccepted_ = false;
};

}  // namespace kavex::qt
