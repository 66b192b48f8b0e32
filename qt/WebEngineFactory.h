// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the panel asks of the web view plugin. The panel never links the web engine: it loads
// the plugin at the first information page and talks to it only through these types.

#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWidget;

namespace kavex::qt {

struct WebPageCallbacks {
    // Asked before each main-frame navigation with the address's full text; true loads it.
    std::function<bool(const QString& address, unsigned navigationType)> shouldStart;
    // A navigation that shouldStart let through did not load.
    std::function<void()> loadFailed;
    // The render process died or never started: the engine cannot show anything.
    std::function<void()> engineFailed;
    // Every end of a load, whatever caused it.
    std::function<void(bool ok)> loadFinished;
    // How far the load under way has come, 0 to 100.
    std::function<void(int percent)> loadProgress;
};

class EngineView {
public:
    virtual ~EngineView() = default;
    virtual QWidget* widget() const = 0;
    virtual void load(const QUrl& url) = 0;
    // Shown as it stands, with no base address; never asks shouldStart.
    virtual void setHtml(const QString& html) = 0;
    virtual QUrl url() const = 0;
    // The page is off the screen until the next load: the engine lets its document go, which
    // would otherwise go on saying to screen readers that it has the focus.
    virtual void putAway() = 0;
};

class WebEngineFactory {
public:
    virtual ~WebEngineFactory() = default;
    virtual std::unique_ptr<EngineView> createView(QWidget* parent, WebPageCallbacks callbacks) = 0;
};

}  // namespace kavex::qt

#define KavexWebEngineFactory_iid "com.kavex.KavexTuner.WebEngineFactory/4"
Q_DECLARE_INTERFACE(kavex::qt::WebEngineFactory, KavexWebEngineFactory_iid)
