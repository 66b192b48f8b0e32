// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QLabel;
class QPushButton;

namespace kavex::qt {

class SizeViewWidget;

// Places the calibration view's circle, instruction line, frame readout and Done so that none
// is cut and none covers another: the texts beside the circle where the view is wide, under it
// where it is tall, and the circle drawn smaller where the view is smaller than it needs.
void layOutCalibrationView(SizeViewWidget& view, QLabel& instructions, QLabel& readout,
                           QPushButton& done);

}  // namespace kavex::qt
