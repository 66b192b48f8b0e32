// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/WebViewPlugin.h"

#include <QFileInfo>
#include <QPluginLoader>
#include <QStringList>

#include "qt/GlDriverChoice.h"
#include "qt/LogCategories.h"
#include "qtcommon/PluginFolders.h"

namespace kavex::qt {

namespace {

constexpr const char* PluginFile = "kavex-webview.so";

}  // namespace

WebEngineFactory* loadWebViewPlugin(QString* loadedFrom) {
    // The engine looks for the share context as soon as its library loads.
    shareGlContexts();
    WebEngineFactory* factory = nullptr;
    QStringList failures;
    const QString file = qtcommon::loadPlugin(
        QLatin1String(PluginFile),
        [&factory](const QString& candidate, QString& why) {
            if (!QFileInfo::exists(candidate)) {
                why = QStringLiteral("no such file");
                return false;
            }
            // Never unloaded: the web engine does not survive being unloaded.
            QPluginLoader loader(candidate);
            factory = qobject_cast<WebEngineFactory*>(loader.instance());
            if (factory == nullptr) {
                why = loader.isLoaded() ? QStringLiteral("not a web view plugin")
                                        : loader.errorString().simplified();
            }
            return factory != nullptr;
        },
        failures);
    if (factory != nullptr) {
        if (loadedFrom != nullptr) {
            *loadedFrom = file;
        }
        return factory;
    }
    qCWarning(pluginLog,
              "kavex-tuner: no web view plugin loaded, the information page shows its "
              "offline text; looked for %s",
              qUtf8Printable(failures.join(QStringLiteral("; "))));
    return nullptr;
}

}  // namespace kavex::qt
