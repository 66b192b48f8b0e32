// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>
#include <QThread>

#include "BuildSettings.h"
#include "qt/LogCategories.h"
#include "qt/TextFetch.h"

namespace kavex::qt {

namespace {

using FetchEntry = bool (*)(const char*, std::size_t, long long,
                            void (*)(void*, const char*, std::size_t), void*);

constexpr const char* PluginFile = "kavex-fetch.so";

// The network stack costs every launch its libraries' load and memory, and only a due download
// needs it: it comes in a plugin, loaded at the first fetch, from the web view plugin's folders.
FetchEntry loadFetchPlugin() {
    // The installed layout first, then a build folder's plugins/ beside the panel or up to two
    // folders above a test or benchmark binary.
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QStringList dirs;
    for (const QString& relative :
         {QString::fromLatin1(build::WebViewPluginRelativeDir),
          QStringLiteral("../lib/kavex-tuner"), QStringLiteral("plugins"),
          QStringLiteral("../plugins"), QStringLiteral("../../plugins")}) {
        const QString dir = QDir::cleanPath(appDir + relative);
        if (!dirs.contains(dir)) {
            dirs << dir;
        }
    }
    QStringList failures;
    for (const QString& dir : dirs) {
        const QString file = dir + QLatin1Char('/') + QLatin1String(PluginFile);
        // Never unloaded: Qt's network classes keep process-wide state.
        QLibrary library(file);
        if (auto entry = reinterpret_cast<FetchEntry>(library.resolve("kavex_fetch_text"))) {
            return entry;
        }
        failures << file + QStringLiteral(": ") + library.errorString().simplified();
    }
    qCWarning(pluginLog, "kavex-tuner: no fetch plugin loaded, downloads fail; looked for %s",
              qUtf8Printable(failures.join(QStringLiteral("; "))));
    return nullptr;
}

void takeText(void* context, const char* data, std::size_t size) {
    static_cast<std::string*>(context)->assign(data, size);
}

}  // namespace

std::optional<std::string> fetchText(const std::string& address) {
    return fetchText(address, FetchTimeLimit);
}

std::optional<std::string> fetchText(const std::string& address,
                                     std::chrono::milliseconds timeLimit) {
    // A panel that is quitting does not load the network stack for a download it stops anyway.
    if (QThread::currentThread()->isInterruptionRequested()) {
        return std::nullopt;
    }
    static const FetchEntry entry = loadFetchPlugin();
    if (entry == nullptr) {
        return std::nullopt;
    }
    std::string text;
    if (!entry(address.data(), address.size(), timeLimit.count(), takeText, &text)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace kavex::qt
