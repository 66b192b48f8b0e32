#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "platform/Platform.h"

namespace kavex::qt {

// The information page's web view. The web engine lives in a plugin loaded at the first load,
// so that the panel starts without it; when it cannot be loaded, a plain view shows the
// failure text instead.
class QtWebView : public WebView {
public:
    explicit QtWebView(QWidget* container) : container_(container) {}
    void setDelegate(WebViewDelegate* delegate) override { delegate_ = delegate; }
    void loadAddress(const std::string& address) override;
    void loadHTMLString(const std::string& html) override;

private:
    void showPlain(const QString& text);

    QPointer<QWidget> container_;
    QPointer<QLabel> plain_;
    WebViewDelegate* delegate_ = nullptr;
};

}  // namespace kavex::qt
