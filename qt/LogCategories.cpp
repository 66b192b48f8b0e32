// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/LogCategories.h"

#include "logging/Logging.h"

namespace kavex::qt {

// Defines the three logging categories with info as their default lowest level, so debug lines
// stay off until setUpLogging, given a nonzero KAVEX_TRACE, adds the trace rule.
Q_LOGGING_CATEGORY(tunerLog, "kavex.tuner", QtInfoMsg)
Q_LOGGING_CATEGORY(traceLog, "kavex.tuner.trace", QtInfoMsg)
Q_LOGGING_CATEGORY(pluginLog, "kavex.tuner.plugin", QtInfoMsg)

void setUpLogging() {
    logging::writeOwnLinesBare("kavex.tuner");
    if (qEnvironmentVariableIntValue("KAVEX_TRACE") != 0) {
        logging::addRules(QStringLiteral("kavex.tuner.trace.debug=true"));
    }
}

}  // namespace kavex::qt
