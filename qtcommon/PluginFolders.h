// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kavex::qtcommon {

// Where the panel's plugins are looked for, first match wins: $KAVEX_PLUGIN_DIR alone when set;
// else, relative to the executable, the installed plugin folder, then a build folder's plugins/
// beside the executable or up to two folders above it (tests and benchmarks).
QStringList pluginFolders();

// Offers load the plugin file of this name from each of those folders in turn, until load takes
// one (true) and gives that file. Else an empty path, with each file offered and why load refused
// it ("FILE: WHY") in failures.
QString loadPlugin(const QString& fileName,
                   const std::function<bool(const QString& file, QString& why)>& load,
                   QStringList& failures);

}  // namespace kavex::qtcommon
