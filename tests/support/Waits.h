// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QTest>

namespace kavex::test {

// Runs the event loop for a time in which nothing more may come.
inline void nothingMoreComesWithin(int ms) {
    QTest::qWait(ms);
}

}  // namespace kavex::test
