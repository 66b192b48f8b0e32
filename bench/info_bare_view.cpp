// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor for the information page: a program that links the web engine and shows one page
// in a bare QWebEngineView. Prints the milliseconds from creating the view to loadFinished.
// With --at-once it makes the view as soon as it runs, for timing from its launch.
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: info_bare_view URL\n");
        return 2;
    }
    // The same rule as the panel: the engine's sandbox is off only for root.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(320, 480);
    window.show();
    const QUrl url(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer clock;
    const bool atOnce = argc > 2 && std::strcmp(argv[2], "--at-once") == 0;
    QTimer::singleShot(atOnce ? 0 : 200, &application, [&] {
        clock.start();
        auto* view = new QWebEngineView(&window);
        layout->addWidget(view);
        QObject::connect(view, &QWebEngineView::loadFinished, view, [&clock](bool ok) {
            std::printf("%.3f\n", ok ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : -1.0);
            std::fflush(stdout);
            std::_Exit(ok ? 0 : 1);
        });
        view->load(url);
    });
    QTimer::singleShot(30000, &application, [] { std::_Exit(2); });
    return QApplication::exec();
}
