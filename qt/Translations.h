// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <string>

namespace kavex::qt {

// The folders searched for the panel's .qm files, in this order, all relative to the executable:
// the installed share folder, then a build folder's.
QStringList translationDirs();

// The user's language for texts: the system's locale, except that a C or POSIX messages locale
// (LC_ALL, LC_MESSAGES, LANG, the first one set) means the English texts whatever LANGUAGE says,
// as gettext has it.
QLocale messagesLocale();

// Qt's own translation and the panel's for one locale, installed on the application while this
// lives. A locale without a translation of the panel keeps the English source texts.
class Translations {
public:
    explicit Translations(const QLocale& locale);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

private:
    QTranslator qtBase_, panel_;
};

// A text the logic hands to the Qt side (a label, an alert, the web view's failure text) in the
// user's language. The frame label keeps its rectangle as it is.
QString ownText(const std::string& text);

}  // namespace kavex::qt
