// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the panel and the reference service share of Qt's logging: their own lines as bare lines,
// and rules added to rather than replaced.
namespace kavex::logging {

// The messages of the categories whose names start with categoryPrefix go to standard error as
// they are, one line each, without Qt's "category: " in front: the programs' lines read the same
// as before there were categories. Every other message goes on to the handler before, and so do
// all of them while the user's QT_MESSAGE_PATTERN says how lines look.
void writeOwnLinesBare(const char* categoryPrefix);

// Adds rules (QLoggingCategory::setFilterRules' form) to those the program has set. Qt keeps one
// set of rules from code per process, and each call there replaces it: the program and the
// plugins it loads add theirs here instead. The user's own rules (QT_LOGGING_RULES,
// QT_LOGGING_CONF) come after these, and win. Needs the application object.
void addRules(const QString& rules);

}  // namespace kavex::logging
