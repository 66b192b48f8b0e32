// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QLibrary>
#include <QStringList>
#include <QThread>

#include "qt/LogCategories.h"
#include "qt/TextFetch.h"
#include "qtcommon/PluginFolders.h"

namespace kavex::qt {

namespace {

using FetchEntry = bool (*)(const char*, std::size_t, long long,
                            void (*)(void*, const char*, std::size_t), void*);

constexpr const char* PluginFile = "kavex-fetch.so";

// The network stack costs every launch its libraries' load and memory, and only a due download
// needs it: it comes in a plugin, loaded at the first fetch, from the web view plugin's folders.
FetchEntry loadFetchPlugin() {
    FetchEntry entry = nullptr;
    QStringList failures;
    const QString loaded = qtcommon::loadPlugin(
        QLatin1String(PluginFile),
        [&entry](const QString& file, QString& why) {
            // Never unloaded: Qt's network classes keep process-wide state.
            QLibrary library(file);
            entry = reinterpret_cast<FetchEntry>(library.resolve("kavex_fetch_text"));
            if (entry == nullptr) {
                why = library.errorString().simplified();
            }
            return entry != nullptr;
        },
        failures);
    if (!loaded.isEmpty()) {
        return entry;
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
