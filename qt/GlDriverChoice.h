// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace kavex::qt {

// Neither the panel nor its information page draws with GL, so under X and Wayland the platform
// is told to load no GL driver, unless the user's QT_XCB_GL_INTEGRATION or
// QT_WAYLAND_CLIENT_BUFFER_INTEGRATION says otherwise. Called before the
// application is made; settleGlDriverChoice() once it is, so that the panel's children do not
// inherit the choice.
void forgoGlDriver();
void settleGlDriverChoice();

// The web engine asks for a process-wide GL share context and for its format. The page draws in
// software (the plugin tells Qt Quick so), so the context is left unmade on every platform.
// Called before the engine's library loads.
void shareGlContexts();

}  // namespace kavex::qt
