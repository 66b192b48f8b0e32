// The web view plugin: a QWebEngineView whose page applies the panel's link rule.
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "platform/qt/WebEngineFactory.h"
#include "platform/qt/webview/LinkRulePage.h"

namespace kavex::qt {

namespace {

// Holds the view and its page by guarded pointers, because the parent widget may destroy them
// first. After that, loads and scripts do nothing and url() is empty.
class WebEngineView : public EngineView {
public:
    WebEngineView(QWidget* parent, WebPageCallbacks callbacks) : view_(new QWebEngineView(parent)) {
        view_->setObjectName(QStringLiteral("webView"));
        // The default profile is off the record: nothing of the pages is kept on disk.
        page_ = new LinkRulePage(QWebEngineProfile::defaultProfile(), std::move(callbacks), view_);
        // setPage() does not take ownership; the page goes with the view because the view is its
        // parent.
        view_->setPage(page_);
    }

    // The pointer is null if the parent has already deleted the view, and deleting null does
    // nothing.
    ~WebEngineView() override { delete view_.data(); }

    QWidget* widget() const override { return view_; }

    void load(const QUrl& url) override {
        if (page_) {
            page_->load(url);
        }
    }

    void setHtml(const QString& html) override {
        if (page_) {
            // Not the page's own setHtml(): showHtml() first marks the text as expected, so that
            // its data: navigation skips the link rule.
            page_->showHtml(html);
        }
    }

    QUrl url() const override { return page_ ? page_->url() : QUrl(); }

    void runJavaScript(const QString& script,
                       std::function<void(const QVariant&)> result) override {
        // Without a page the result callback is never called.
        if (!page_) {
            return;
        }
        if (result) {
            page_->runJavaScript(script, std::move(result));
        } else {
            page_->runJavaScript(script);
        }
    }

private:
    QPointer<QWebEngineView> view_;
    QPointer<LinkRulePage> page_;
};

}  // namespace

// Keeps no record of the views it makes. The caller owns each one, and destroying it deletes the
// widget as well.
class WebEnginePlugin : public QObject, public WebEngineFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KavexWebEngineFactory_iid)
    Q_INTERFACES(kavex::qt::WebEngineFactory)
public:
    std::unique_ptr<EngineView> createView(QWidget* parent, WebPageCallbacks callbacks) override {
        return std::make_unique<WebEngineView>(parent, std::move(callbacks));
    }
};

}  // namespace kavex::qt

#include "WebEnginePlugin.moc"
