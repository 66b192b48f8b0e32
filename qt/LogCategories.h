// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

namespace kavex::qt {

// kavex.tuner: the launch line and what goes wrong with the settings file.
Q_DECLARE_LOGGING_CATEGORY(tunerLog)
// kavex.tuner.trace, off unless KAVEX_TRACE=1 or the user's rules ask: every title colour and
// label text, for a user who reports a bug and for the end-to-end tests.
Q_DECLARE_LOGGING_CATEGORY(traceLog)
// kavex.tuner.plugin: a plugin that cannot be loaded.
Q_DECLARE_LOGGING_CATEGORY(pluginLog)

// The panel's lines as bare lines on standard error, and KAVEX_TRACE=1 as a rule that turns the
// trace on. Once the application object is there.
void setUpLogging();

}  // namespace kavex::qt
