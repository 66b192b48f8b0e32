// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// One QApplication for every test of this binary, offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty()
                                       ? QByteArray("offscreen")
                                       : qgetenv("QT_QPA_PLATFORM"));
        // The English texts, whatever language the user's session has; the panels these tests
        // start inherit it.
        qputenv("LC_ALL", "C.UTF-8");
        // No test may touch the user's own settings.
        configHome = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", configHome->path().toUtf8());
        // No Qt::AA_ShareOpenGLContexts: as in the panel, loading the web view plugin sets the
        // engine's share context, unmade.
        static int argc = 1;
        static char name[] = "kavex_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application.reset(); }

    std::unique_ptr<QTemporaryDir> configHome;
    std::unique_ptr<QApplication> application;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
