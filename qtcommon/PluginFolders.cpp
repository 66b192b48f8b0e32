// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qtcommon/PluginFolders.h"

#include <QCoreApplication>
#include <QDir>

#include "BuildSettings.h"

namespace kavex::qtcommon {

QStringList pluginFolders() {
    const QString chosen = qEnvironmentVariable("KAVEX_PLUGIN_DIR");
    if (!chosen.isEmpty()) {
        return {chosen};
    }
    // Relative to the executable only, so that an install works at any prefix and nothing of
    // the build is compiled in.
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
    return dirs;
}

QString loadPlugin(const QString& fileName,
                   const std::function<bool(const QString& file, QString& why)>& load,
                   QStringList& failures) {
    for (const QString& dir : pluginFolders()) {
        const QString file = dir + QLatin1Char('/') + fileName;
        QString why;
        if (load(file, why)) {
            return file;
        }
        failures << file + QStringLiteral(": ") + why;
    }
    return QString();
}

}  // namespace kavex::qtcommon
