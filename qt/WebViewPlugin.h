// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include "qt/WebEngineFactory.h"

namespace kavex::qt {

// The web view plugin from the first plugin folder (qtcommon/PluginFolders.h) that holds a
// loadable one (its file in loadedFrom); else null, after one line on standard error with each
// file tried and why it failed.
WebEngineFactory* loadWebViewPlugin(QString* loadedFrom = nullptr);

}  // namespace kavex::qt
