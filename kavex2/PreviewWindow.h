// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

namespace kavex2 {

class ServiceState;

// The live "TV": repaints from the state whenever told that it changed.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWindow(const ServiceState& state, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ServiceState& state_;
};

}  // namespace kavex2
