// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/EnginePage.h"

#include <QChildEvent>
#include <QLibrary>
#include <QPointer>
#include <cstdio>
#include <cstdlib>

namespace kavex::test {

EngineLoads::EngineLoads(QWidget* container) : QObject(container) {
    container->installEventFilter(this);
}

bool EngineLoads::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::ChildAdded) {
        // A child is told of while it is still being made: its signals are looked for once it
        // is whole, which is before its first load can end.
        QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
        QMetaObject::invokeMethod(
            this,
            [this, child] {
                if (child && child->metaObject()->indexOfSignal("loadFinished(bool)") >= 0) {
                    connect(child, SIGNAL(loadFinished(bool)), this, SLOT(loadFinished(bool)),
                            Qt::UniqueConnection);
                }
            },
            Qt::QueuedConnection);
    }
    return false;
}

void EngineLoads::loadFinished(bool ok) {
    if (finished) {
        finished(ok);
    }
}

namespace {

// Loaded once the panel's plugin has brought the engine in.
QFunctionPointer pageScript(const char* name) {
    const QFunctionPointer function =
        QLibrary::resolve(QStringLiteral(KAVEX_PAGE_SCRIPT_MODULE), name);
    if (function == nullptr) {
        std::fprintf(stderr, "no %s in the page script module at %s\n", name,
                     KAVEX_PAGE_SCRIPT_MODULE);
        std::abort();
    }
    return function;
}

}  // namespace

void runJavaScript(QWidget* engineView, const QString& script,
                   const std::function<void(const QVariant&)>& result) {
    using Run = void (*)(QWidget*, const QString&, const std::function<void(const QVariant&)>&);
    static const auto run = reinterpret_cast<Run>(pageScript("kavexRunJavaScript"));
    run(engineView, script, result);
}

qint64 renderProcessPid(QWidget* engineView) {
    using Pid = qint64 (*)(QWidget*);
    static const auto pid = reinterpret_cast<Pid>(pageScript("kavexRenderProcessPid"));
    return pid(engineView);
}

}  // namespace kavex::test
