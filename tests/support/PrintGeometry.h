// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <ostream>

#include "platform/Geometry.h"

namespace kavex {

// Failures print rectangles and points as the panel writes them.
inline void PrintTo(const CGRect& r, std::ostream* os) {
    *os << rectText(r);
}
inline void PrintTo(const CGPoint& p, std::ostream* os) {
    *os << "(" << floatText(p.x) << ", " << floatText(p.y) << ")";
}

}  // namespace kavex
