// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <string_view>

#include "BuildSettings.h"

namespace kavex::qt {

namespace {

// The logic holds no Qt, so its texts are listed here for lupdate; they are looked up by their
// English text, which the logic uses byte for byte.
constexpr const char* LogicTexts[] = {
    QT_TRANSLATE_NOOP("KavexTuner", "Portrait mode parameters"),
    QT_TRANSLATE_NOOP("KavexTuner", "Landscape mode parameters"),
    QT_TRANSLATE_NOOP("KavexTuner", "Frame: %@"),
    QT_TRANSLATE_NOOP("KavexTuner", "Kavex2 service not reachable"),
    QT_TRANSLATE_NOOP("KavexTuner", "Internet required."),
    QT_TRANSLATE_NOOP("KavexTuner", "What does this button do?"),
    QT_TRANSLATE_NOOP("KavexTuner", "OK"),
    // The buttons' help texts, by tag.
    QT_TRANSLATE_NOOP("KavexTuner",
                      "Reset Kavex display position on screen to it's default value."),
    QT_TRANSLATE_NOOP("KavexTuner", "Move TV display 4 pixels left."),
    QT_TRANSLATE_NOOP("KavexTuner", "Move TV display 4 pixels right."),
    QT_TRANSLATE_NOOP("KavexTuner", "Make TV display narrower."),
    QT_TRANSLATE_NOOP("KavexTuner", "Make TV display wider."),
    QT_TRANSLATE_NOOP("KavexTuner", "Move TV display 4 pixels up."),
    QT_TRANSLATE_NOOP("KavexTuner", "Move TV display 4 pixels down."),
    QT_TRANSLATE_NOOP("KavexTuner", "Make TV display taller."),
    QT_TRANSLATE_NOOP("KavexTuner", "Make TV display shorter."),
    QT_TRANSLATE_NOOP("KavexTuner",
                      "Turn Kavex off (can also be done from SBSettings or automatically)."),
    QT_TRANSLATE_NOOP("KavexTuner",
                      "Turn Kavex on (can also be done from SBSettings or automatically)."),
    QT_TRANSLATE_NOOP("KavexTuner",
                      "Select gaming mode for gaming on TV at full framerate on older devices. In "
                      "iOS4 this can block Kavex when you background a game."),
    QT_TRANSLATE_NOOP("KavexTuner",
                      "Select 'video' mode to view in-app video at full framerate on TV only."),
    QT_TRANSLATE_NOOP("KavexTuner",
                      "Turn on detailed logging of debug information to /tmp/kavex2.log."),
    QT_TRANSLATE_NOOP("KavexTuner", "TV screen orientation follows that of the application."),
    QT_TRANSLATE_NOOP("KavexTuner", "TV screen orientation follows how you hold the device."),
    QT_TRANSLATE_NOOP("KavexTuner", "TV screen orientation will be locked to current orientation."),
    QT_TRANSLATE_NOOP("KavexTuner",
                      "Split mode applies to only to 'gaming' mode to write "
                      "alternate frames to both screens."),
    QT_TRANSLATE_NOOP("KavexTuner",
                      "Automatic switching of Kavex on/off as you connect/dissconnect cable."),
    QT_TRANSLATE_NOOP("KavexTuner", "Flip the x axis on the TV screen for use in auto prompters."),
    QT_TRANSLATE_NOOP("KavexTuner", "Save portrait and landscape layout for this TV."),
    QT_TRANSLATE_NOOP("KavexTuner", "Restore a saved portrait and landscape layout."),
};

// The frame label is the logic's "Frame: " followed by the rectangle's text form.
constexpr const char* FrameFormat = "Frame: %@";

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
            panelFile_ = panel_.filePath();
            break;
        }
    }
}

Translations::~Translations() {
    QCoreApplication::removeTranslator(&panel_);
    QCoreApplication::removeTranslator(&qtBase_);
}

QString ownText(const std::string& text) {
    const std::string_view format = FrameFormat;
    const std::string_view prefix = format.substr(0, format.find("%@"));
    if (text.starts_with(prefix)) {
        return translated(FrameFormat)
            .replace(QLatin1String("%@"), QString::fromStdString(text.substr(prefix.size())));
    }
    return translated(text.c_str());
}

std::span<const char* const> logicTexts() {
    return LogicTexts;
}

}  // namespace kavex::qt
