// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/PostCommand.h"
#include "tests/support/ServiceProcess.h"

namespace kavex2::test {
namespace {

using namespace kavex::test;

using kavex::CGRect;
using kavex::TunerStatus;

// Checks that numbered commands posted by notification name or by tag change what a running
// service reports. Each test starts its own ServiceProcess on a temporary state directory, posts,
// and then polls the status over the service's port until the expected state shows, because a post
// brings back no result of its own. Where nothing visible should change, settle() posts a trace
// toggle last and waits for that instead. The table of effects covers single commands, and the
// later tests cover ignored names, saving and restoring a layout, and a state file that cannot be
// written.
void post(const QString& name) {
    kavex::test::postNotification(name);
}

void post(int tag) {
    kavex::test::postCommand(tag);
}

class Notifications : public testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus";
        }
    }

    // Waits until the service shows what the posts did. Posts from one sender arrive in order,
    // so a trace toggle posted last tells when everything before it has been carried out.
    static bool settle(ServiceProcess& service, std::int8_t trace) {
        // Tag 13 flips the trace flag rather than setting it, so the caller passes the value
        // expected after this flip: 1 for the first settle() on a fresh service, whose trace
        // starts at 0.
        post(13);
        return waitForStatus(service.port(),
                             [&](const TunerStatus& s) { return s.trace == trace; });
    }

    // Must stay declared before arguments, whose initializer reads stateDir.path().
    QTemporaryDir stateDir;
    QStringList arguments{QStringLiteral("--state-dir"), stateDir.path()};
};

struct Effect {
    const char* name;
    bool landscapeFirst;  // a landscape frame command before the posts
    std::vector<int> tags;
    std::function<bool(const TunerStatus&)> shows;
};

void PrintTo(const Effect& e, std::ostream* os) {
    *os << e.name;
}

// Frames start at {0, 0, 320, 480} in portrait. Tag 1 moves x to -4 and keeps the size. Tag 4 on a
// 480 wide landscape frame gives width 484 and x -2, so the centre stays at 240, and the portrait
// frame must not change with it.
const Effect effects[] = {
    {"Off", false, {9}, [](const TunerStatus& s) { return s.on == 0; }},
    {"FlipAndMirror", false, {19, 11}, [](const TunerStatus& s) { return s.flip && s.mirror; }},
    {"PolicyLocked", false, {16}, [](const TunerStatus& s) { return s.orientationPolicy == 2; }},
    {"LeftInPortrait",
     false,
     {1},
     [](const TunerStatus& s) {
         return s.portraitFrame == CGRect{-4, 0, 320, 480};
     }},
    {"WiderInLandscape",
     true,
     {4},
     [](const TunerStatus& s) {
         return s.landscapeFrame == CGRect{-2, 0, 484, 320} &&
                s.portraitFrame == CGRect{0, 0, 320, 480};
     }},
};

class NotificationEffect : public Notifications, public testing::WithParamInterface<Effect> {};

TEST_P(NotificationEffect, ShowsInTheNextStatusReply) {
    ServiceProcess service(arguments);
    ASSERT_TRUE(service.started()) << service.standardError().toStdString();
    if (GetParam().landscapeFirst) {
        sendFrame(service.port(), true, {0, 0, 480, 320});
        // The condition accepts whatever status comes, so this waits for a reply and not for a
        // particular state before the posts go out.
        ASSERT_TRUE(waitForStatus(service.port(), [](const TunerStatus&) { return true; }));
    }
    for (int tag : GetParam().tags) {
        post(tag);
    }
    EXPECT_TRUE(waitForStatus(service.port(), GetParam().shows));
    EXPECT_TRUE(service.stop());
}

INSTANTIATE_TEST_SUITE_P(Table, NotificationEffect, testing::ValuesIn(effects),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Notifications, OtherNamesAreIgnored) {
    ServiceProcess service(arguments);
    ASSERT_TRUE(service.started());
    TunerStatus before;
    ASSERT_TRUE(queryStatus(service.port(), before));
    // Each name misses the accepted form in one way: a number past the range, a leading zero, no
    // number, a sign, another prefix, no prefix. Reading "09" as 9 would switch the service off
    // and show in the comparison below.
    for (const char* name :
         {"com.kavex.position.22", "com.kavex.position.09", "com.kavex.position.",
          "com.kavex.position.-1", "com.kavex.other.9", "9"}) {
        post(QString::fromLatin1(name));
    }
    ASSERT_TRUE(settle(service, 1));
    TunerStatus after;
    ASSERT_TRUE(queryStatus(service.port(), after));
    // settle() left trace at 1. Putting it back to 0 leaves the ignored names as the one possible
    // cause of a difference.
    after.trace = 0;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(service.stop());
}

TEST_F(Notifications, ASavedLayoutSurvivesARestart) {
    const CGRect portrait{12, 34, 200, 300};
    const CGRect landscape{40, 30, 400, 200};
    {
        ServiceProcess service(arguments);
        ASSERT_TRUE(service.started());
        sendFrame(service.port(), false, portrait);
        sendFrame(service.port(), true, landscape);
        // Both frames must be in place before tag 20 saves them, or an earlier layout could be
        // stored.
        ASSERT_TRUE(waitForStatus(service.port(), [&](const TunerStatus& s) {
            return s.portraitFrame == portrait && s.landscapeFrame == landscape;
        }));
        post(20);
        ASSERT_TRUE(settle(service, 1));
        EXPECT_TRUE(service.stop());
    }
    ServiceProcess service(arguments);
    ASSERT_TRUE(service.started());
    TunerStatus fresh;
    ASSERT_TRUE(queryStatus(service.port(), fresh));
    // A restart alone begins with the default frame; the stored layout comes back when tag 21 asks
    // for it.
    EXPECT_EQ(fresh.portraitFrame, (CGRect{0, 0, 320, 480}));
    post(21);
    EXPECT_TRUE(waitForStatus(service.port(), [&](const TunerStatus& s) {
        return s.portraitFrame == portrait && s.landscapeFrame == landscape;
    }));
    EXPECT_TRUE(service.stop());
}

TEST_F(Notifications, AnUnwritableStateDirIsReportedAndServingGoesOn) {
    // A plain file stands where a parent directory is needed, so the state directory cannot be
    // created, whatever rights the test runs with.
    QFile blocker(stateDir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ServiceProcess service(
        {QStringLiteral("--state-dir"), blocker.fileName() + QStringLiteral("/kavex2")});
    ASSERT_TRUE(service.started());
    post(20);
    ASSERT_TRUE(settle(service, 1));
    // The service reports the failed write after it has carried out the posts.
    EXPECT_TRUE(service.waitForStandardError(QStringLiteral("cannot write state file")))
        << service.standardError().toStdString();
    post(9);
    EXPECT_TRUE(waitForStatus(service.port(), [](const TunerStatus& s) { return s.on == 0; }));
    EXPECT_TRUE(service.stop());
}

}  // namespace
}  // namespace kavex2::test
