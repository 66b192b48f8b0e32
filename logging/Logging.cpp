// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "logging/Logging.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVariant>

#include <cstdio>
#include <cstring>

namespace kavex::logging {

namespace {

// Prints messages of the program's own categories as bare lines, hands the others to the previous
// handler, and collects filter rules from several callers into one set. writeOwnLinesBare() sets
// the prefix and handler that writeMessage() reads.
const char* ownPrefix = "";
QtMessageHandler nextHandler = nullptr;

void writeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr &&
        std::strncmp(context.category, ownPrefix, std::strlen(ownPrefix)) == 0) {
        const QByteArray line = message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    nextHandler(type, context, message);
}

// Kept on the application object: a plugin holds a copy of this code, not of its variables.
constexpr const char* RulesProperty = "kavexLoggingRules";

}  // namespace

void writeOwnLinesBare(const char* categoryPrefix) {
    if (!qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN")) {
        return;
    }
    // The pointer is kept, so the string must outlive all logging.
    ownPrefix = categoryPrefix;
    // Call this once: a second call would get writeMessage() back as nextHandler, and it would
    // call itself.
    nextHandler = qInstallMessageHandler(writeMessage);
}

void addRules(const QString& rules) {
    QCoreApplication* application = QCoreApplication::instance();
    QString all = application->property(RulesProperty).toString();
    if (!all.isEmpty()) {
        // Rules are separated by lines, and later ones win.
        all += u'\n';
    }
    all += rules;
    application->setProperty(RulesProperty, all);
    QLoggingCategory::setFilterRules(all);
}

}  // namespace kavex::logging
