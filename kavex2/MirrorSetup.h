// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace kavex2 {

class MirrorWindow;
class ScreenCapture;
class ServiceState;

// The --mirror option's help: where the picture goes and how frames map onto the TV.
QString mirrorHelp();

// Makes the TV window (not yet shown) for --mirror SOURCE and --tv SCREEN (either may be empty) and
// starts the capture. False, with a message, when SCREEN names no screen; a capture that cannot run
// leaves capture empty and the window showing the demo picture.
bool openMirror(const QString& source, const QString& screenName, const ServiceState& state,
                std::unique_ptr<ScreenCapture>& capture, std::unique_ptr<QWidget>& window);

// For a capture of the desktop portal: asks the desktop for its stream and follows it, keeping
// the restore token in stateDirectory. Called once the session bus may be used on this thread.
void startPortal(const QString& stateDirectory, ScreenCapture& capture, MirrorWindow& window);

}  // namespace kavex2
