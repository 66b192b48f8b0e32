// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QVariantMap>

namespace kavex::qt {

// The settings as QSettings writes them in its INI format, byte for byte: keys are the
// QSettings keys ("group/key"), values as QSettings holds them. Qt writes the file through a
// save file that can rename a short file over a good one; these bytes go through replaceFile
// instead.
QByteArray iniFileContents(const QVariantMap& values);

}  // namespace kavex::qt
