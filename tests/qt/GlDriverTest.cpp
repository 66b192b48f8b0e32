// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <utility>

#include "qt/GlDriverChoice.h"

namespace kavex::qt {
namespace {

// The panel tells the X and Wayland platforms to load no GL driver only for as long as they read
// the choice, so that what it starts (a browser through the system) keeps its own; a user's own
// choice stands.
TEST(GlDriver, TheChoiceStaysOutOfChildrenAndTheUsersOwnStands) {
    const std::pair<const char*, QByteArray> variables[] = {
        {"QT_XCB_GL_INTEGRATION", "xcb_egl"},
        {"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "wayland-egl"},
    };
    for (const auto& [name, own] : variables) {
        for (const QByteArray& users : {QByteArray(), own}) {
            SCOPED_TRACE(std::string(name) + " " + (users.isEmpty() ? "unset" : users.constData()));
            if (users.isEmpty()) {
                qunsetenv(name);
            } else {
                qputenv(name, users);
            }
            forgoGlDriver();
            EXPECT_EQ(qgetenv(name), users.isEmpty() ? QByteArray("none") : users);
            settleGlDriverChoice();
            EXPECT_EQ(qEnvironmentVariableIsSet(name), !users.isEmpty());
            EXPECT_EQ(qgetenv(name), users);
            qunsetenv(name);
        }
    }
}

}  // namespace
}  // namespace kavex::qt
