// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace Ui {
class KavexTuner;
}

namespace kavex::qt {

// Names every control of the panel after its title and gives each command button its help text
// as the description, so that a screen reader announces them and can press them.
void describeControls(Ui::KavexTuner& ui);

// Mode buttons read as checkable, checked while in force. Call before the panel's widgets exist.
void installAccessibleInterfaces();

}  // namespace kavex::qt
