// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/LogCategories.h"

#include "logging/Logging.h"

namespace kavex2 {

// Defines the four logging categories, each passing info messages and above by default, so debug
// lines stay off until a rule, such as the one verbose adds, enables them.
Q_LOGGING_CATEGORY(serverLog, "kavex2.server", QtInfoMsg)
Q_LOGGING_CATEGORY(busLog, "kavex2.bus", QtInfoMsg)
Q_LOGGING_CATEGORY(mirrorLog, "kavex2.mirror", QtInfoMsg)
Q_LOGGING_CATEGORY(stateLog, "kavex2.state", QtInfoMsg)

void setUpLogging(bool verbose) {
    kavex::logging::writeOwnLinesBare("kavex2.");
    if (verbose) {
        kavex::logging::addRules(QStringLiteral("kavex2.*.debug=true"));
    }
}

}  // namespace kavex2
