// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "qt/WebEngineFactory.h"

namespace kavex::qt {

// The information page's web view. The web engine lives in a plugin loaded at the first load,
// so that the panel starts without it; when it cannot be loaded, or its render process cannot
// run, a plain view shows the failure text instead.
class QtWebView : public WebView {
public:
    explicit QtWebView(QWidget* container);
    ~QtWebView() override;
    void setDelegate(WebViewDelegate* delegate) override { delegate_ = delegate; }
    void loadAddress(const std::string& address) override;
    void loadHTMLString(const std::string& html) override;

    // Gives the keyboard focus to what shows: the failure text's Back, else the page.
    void takeFocus();
    // The page has been turned away: its document leaves the screen readers' view with it, as it
    // would otherwise go on saying it has the focus.
    void pageClosed();

    // The engine's view once the plugin runs, else null (tests drive the page through it).
    EngineView* engineView() const { return engine_.get(); }
    // The panel's own way back, shown with the failure text and the plain view.
    QPushButton* backControl() const { return back_; }
    // The slim bar across the top while a page loads; null until the first load.
    QProgressBar* progressBar() const { return progress_; }

private:
    enum class Engine { NotStarted, Starting, Running, Missing };

    void startEngine();
    void runEngine();
    void engineFailed();
    void showPlain(const QString& text);
    void showBack(bool shown);
    // The focus is in the page's container, on its Back or in the page.
    bool focusInside() const;
    void goBack();
    void showProgress(int percent);
    void endProgress();

    QPointer<QWidget> container_;
    QPointer<QLabel> plain_;
    QPointer<QPushButton> back_;
    QPointer<QProgressBar> progress_;
    WebViewDelegate* delegate_ = nullptr;
    // Delayed and queued calls on this view go with it.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<EngineView> engine_;
    Engine state_ = Engine::NotStarted;
    std::optional<std::string> pendingAddress_;
    std::optional<std::string> pendingHtml_;
    bool engineBroken_ = false;
};

}  // namespace kavex::qt
