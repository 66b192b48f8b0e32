// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs script in a page of the web engine for the tests, which do not link the engine: loaded
// by them once the panel's plugin runs it.
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

extern "C" Q_DECL_EXPORT void kavexRunJavaScript(
    QWidget* view, const QString& script, const std::function<void(const QVariant&)>& result) {
    auto* engine = qobject_cast<QWebEngineView*>(view);
    if (engine == nullptr) {
        return;
    }
    if (result) {
        engine->page()->runJavaScript(script, result);
    } else {
        engine->page()->runJavaScript(script);
    }
}

// The process that runs the page of the engine's view, 0 when none does.
extern "C" Q_DECL_EXPORT qint64 kavexRenderProcessPid(QWidget* view) {
    auto* engine = qobject_cast<QWebEngineView*>(view);
    return engine != nullptr ? engine->page()->renderProcessPid() : 0;
}
