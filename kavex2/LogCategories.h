// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// The service's messages by what they are about. Each writes what goes wrong; the debug lines
// are what --verbose shows.
namespace kavex2 {

// kavex2.server: the port and the loopback exchanges.
Q_DECLARE_LOGGING_CATEGORY(serverLog)
// kavex2.bus: the session bus, its notifications and the commands they carry.
Q_DECLARE_LOGGING_CATEGORY(busLog)
// kavex2.mirror: the TV window, the capture and the desktop portal.
Q_DECLARE_LOGGING_CATEGORY(mirrorLog)
// kavex2.state: the saved layouts.
Q_DECLARE_LOGGING_CATEGORY(stateLog)

// The service's lines as bare lines on standard error; verbose turns on every debug line, as a
// rule that the user's own rules come after. Once the application object is there.
void setUpLogging(bool verbose);

}  // namespace kavex2
