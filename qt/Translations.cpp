// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

#include "BuildSettings.h"
#include "platform/OwnTexts.h"

namespace kavex::qt {

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("KavexTuner", text);
}

}  // namespace

QStringList translationDirs() {
    // Relative to the executable only, like the web view plugin: an install works at any prefix.
    // A build folder's panel has them in translations/, a test binary one level down in
    // ../translations.
    const QDir own(QCoreApplication::applicationDirPath());
    QStringList dirs;
    for (const QString& relative :
         {QString::fromLatin1(build::TranslationsRelativeDir), QStringLiteral("translations"),
          QStringLiteral("../translations")}) {
        dirs << QDir::cleanPath(own.filePath(relative));
    }
    return dirs;
}

QLocale messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty()) {
            continue;
        }
        if (value == "C" || value.startsWith("C.") || value == "POSIX") {
            return QLocale::c();
        }
        break;
    }
    return QLocale::system();
}

Translations::Translations(const QLocale& locale) {
    // Qt's own texts (the standard dialogs' buttons, the context menus) where Debian keeps them.
    if (qtBase_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtBase_);
    }
    for (const QString& dir : translationDirs()) {
        if (panel_.load(locale, QStringLiteral("kavex-tuner"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(&panel_);
            break;
        }
    }
}

Translations::~Translations() {
    QCoreApplication::removeTranslator(&panel_);
    QCoreApplication::removeTranslator(&qtBase_);
}

QString ownText(const std::string& text) {
    if (const auto rectangle = frameLabelRectangle(text)) {
        return translated(FrameLabelFormat)
            .replace(
                QLatin1String("%@"),
                QString::fromUtf8(rectangle->data(), static_cast<qsizetype>(rectangle->size())));
    }
    return translated(text.c_str());
}

}  // namespace kavex::qt
