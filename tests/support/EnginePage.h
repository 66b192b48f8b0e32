// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The panel's web engine as tests and benchmarks reach it, without linking the engine: linked,
// it would be there from the start and make the shared GL context itself, where the panel loads
// it with its plugin at the first information page.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace kavex::test {

// Every end of a load in the engine view that joins container, from the engine's first start.
// A child of container, so it goes with the panel.
class EngineLoads : public QObject {
    Q_OBJECT
public:
    explicit EngineLoads(QWidget* container);

    std::function<void(bool ok)> finished;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void loadFinished(bool ok);
};

// Runs script in the page of the engine's view (the engine must run); result, when given, gets
// its value.
void runJavaScript(QWidget* engineView, const QString& script,
                   const std::function<void(const QVariant&)>& result = {});

// The process that runs the page of the engine's view, 0 when none does.
qint64 renderProcessPid(QWidget* engineView);

}  // namespace kavex::test
