// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <initializer_list>
#include <vector>

namespace kavex::qtcommon {

// Turns the given terminating signals into a clean return from the event loop, so that what
// runs after it (saving, the termination handler) still runs. One per process; the signals get
// their default action back when it goes.
class QuitOnSignal : public QObject {
public:
    explicit QuitOnSignal(std::initializer_list<int> numbers, QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    std::vector<int> signals_;
};

}  // namespace kavex::qtcommon
