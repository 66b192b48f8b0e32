// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The command buttons on real widgets: binding, the end of a hold however the finger leaves,
// the notification on the session bus, and what a screen reader finds.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QLabel>
#include <QPointingDevice>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

#include "panel/HelpTexts.h"
#include "qt/QtPanel.h"
#include "qtcommon/SessionBus.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/Waits.h"

namespace kavex::qt {
namespace {

using test::nothingMoreComesWithin;

// Counts every lift whoever sent it, so a test can tell a missed end of a hold (0) from a doubled
// one (2).
struct LiftCounter : LiftTarget {
    void lifted(Button* /*sender*/) override { ++lifts; }
    int lifts = 0;
};

// Hears the command notifications on a connection of its own, as the service does.
class NotificationListener : public QObject {
    Q_OBJECT
public:
    QStringList names;
public slots:
    void post(const QString& name) { names << name; }
};

// Each test gets a fresh, visible panel with an empty settings directory and a port where nothing
// answers. Members are destroyed in reverse order, so the panel goes before the directory and the
// port it was given.
class ButtonTest : public ::testing::Test {
protected:
    ButtonTest() {
        // Both redirections come before the panel is made, so that settings it opens land in the
        // temporary directory and not in the user's own.
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
        panel = std::make_unique<QtPanel>(nobody.port());
        panel->controller().defaults = &panel->platform().standardUserDefaults();
        panel->window()->show();
        // Waits for the window system to expose the window, so that the tests send their input to
        // a panel that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
    }

    QtButton& button(int tag) {
        QtButton* b = panel->commandButton(tag);
        EXPECT_NE(b, nullptr) << tag;
        return *b;
    }
    // The controller's record of the current hold; null when no button is down.
    Button* held() { return panel->controller().pressedButton; }

    QTemporaryDir configHome;
    test::ClosedPort nobody;  // nothing answers there
    std::unique_ptr<QtPanel> panel;
};

TEST_F(ButtonTest, LayoutBindsEveryTagOnceAndTheModeOutlets) {
    const std::pair<const char*, int> names[] = {
        {"bReset", 0},  {"bLeft", 1},     {"bRight", 2},  {"bNarrower", 3}, {"bWider", 4},
        {"bUp", 5},     {"bDown", 6},     {"bTaller", 7}, {"bShorter", 8},  {"bOff", 9},
        {"bOn", 10},    {"bMirror", 11},  {"bVideo", 12}, {"bTrace", 13},   {"bApp", 14},
        {"bPhone", 15}, {"bLocked", 16},  {"bSplit", 17}, {"bAuto", 18},    {"bFlip", 19},
        {"bSave", 20},  {"bRestore", 21},
    };
    const auto& buttons = panel->commandButtons();
    // An ASSERT, because the loop below indexes by tag up to 21.
    ASSERT_EQ(buttons.size(), 22u);
    for (const auto& [name, tag] : names) {
        SCOPED_TRACE(name);
        // The position in the list must equal the tag: entry 9 has to be the button with tag 9,
        // named bOff.
        EXPECT_EQ(buttons[static_cast<std::size_t>(tag)]->tag(), tag);
        EXPECT_EQ(buttons[static_cast<std::size_t>(tag)]->widget()->objectName(), name);
    }

    const KavexTunerViewController& c = panel->controller();
    // The outlets cover tags 9 to 19. Comparing pointers shows that each one is the very button in
    // the list, not another with the same name.
    const std::pair<Button*, int> outlets[] = {
        {c.bOff, 9},    {c.bOn, 10},   {c.bMirror, 11}, {c.bVideo, 12},
        {c.bTrace, 13}, {c.bApp, 14},  {c.bPhone, 15},  {c.bLocked, 16},
        {c.bSplit, 17}, {c.bAuto, 18}, {c.bFlip, 19},
    };
    for (const auto& [outlet, tag] : outlets) {
        EXPECT_EQ(outlet, panel->commandButton(tag)) << tag;
    }
}

TEST_F(ButtonTest, HoldEndsOnceHoweverTheFingerLeaves) {
    QtButton& left = button(1);
    QPushButton* w = left.widget();
    LiftCounter counter;
    left.addLiftTarget(&counter);
    const QPoint inside = w->rect().center();
    // In the panel, below the button's row.
    const QPoint outside = inside + QPoint(0, 2 * w->height());

    struct Case {
        const char* what;
        bool dragOff;
        QPoint releaseAt;
    };
    // The second case releases outside with no move before it, so the end of the hold can't depend
    // on having seen the pointer leave.
    const Case cases[] = {
        {"released inside", false, inside},
        {"released outside without a move", false, outside},
        {"dragged off, then released", true, outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter stays registered for all cases, so lifts from the previous one must not
        // count.
        counter.lifts = 0;
        QTest::mousePress(w, Qt::LeftButton, {}, inside);
        EXPECT_EQ(held(), &left);
        if (c.dragOff) {
            QTest::mouseMove(w, outside);
            // Leaving the button's area alone must not end the hold; only the release may.
            EXPECT_EQ(held(), &left) << "the finger is still down";
            EXPECT_EQ(counter.lifts, 0);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, c.releaseAt);
        // Lets queued events run first, so a second lift delivered late is counted too.
        QCoreApplication::processEvents();
        EXPECT_EQ(held(), nullptr);
        EXPECT_EQ(counter.lifts, 1);
    }
}

// A plain Qt button emits pressed again when the pointer returns with the mouse button down. Here
// leaving and returning belong to one hold, and actionPressed must come once.
TEST_F(ButtonTest, SlidingBackOntoAHeldButtonIsNoNewPress) {
    QtButton& left = button(1);
    QPushButton* w = left.widget();
    int presses = 0;
    QObject::connect(&left, &QtButton::actionPressed, [&presses] { ++presses; });
    const QPoint inside = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, inside);
    QTest::mouseMove(w, inside + QPoint(0, 2 * w->height()));
    QTest::mouseMove(w, inside);
    QTest::mouseRelease(w, Qt::LeftButton, {}, inside);
    EXPECT_EQ(presses, 1);
    // Whatever holds back the repeated signal has to be cleared by the release, or this press
    // would go missing.
    QTest::mousePress(w, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(w, Qt::LeftButton, {}, inside);
    EXPECT_EQ(presses, 2) << "the next press counts again";
}

TEST_F(ButtonTest, AlertThatTakesThePointerAwayEndsTheHold) {
    QtButton& left = button(1);
    LiftCounter counter;
    left.addLiftTarget(&counter);
    QTest::mousePress(left.widget(), Qt::LeftButton);
    ASSERT_EQ(held(), &left);
    // The release never reaches a window behind an alert.
    panel->platform().showAlert({"Reminder", "text", "Cancel", {"OK"}}, nullptr);
    // Checked with no event processing in between: the hold has to be over by the time showAlert
    // returns.
    EXPECT_EQ(held(), nullptr);
    EXPECT_EQ(counter.lifts, 1);
    // A release that does arrive late finds no hold and must not lift a second time.
    QTest::mouseRelease(left.widget(), Qt::LeftButton);
    EXPECT_EQ(counter.lifts, 1);
    // The alert is still open as a child of the window, so the test closes it by its object name.
    for (QWidget* alert : panel->window()->findChildren<QWidget*>("alert")) {
        alert->close();
    }
}

TEST_F(ButtonTest, TouchPressesAndLiftsTheButton) {
    QtButton& up = button(5);
    QPushButton* w = up.widget();
    LiftCounter counter;
    up.addLiftTarget(&counter);
    QPointingDevice* screen = QTest::createTouchDevice();
    const QPoint inside = w->rect().center();
    const QPoint outside = inside + QPoint(0, 2 * w->height());

    for (const bool slideOff : {false, true}) {
        SCOPED_TRACE(slideOff ? "slid off" : "lifted inside");
        counter.lifts = 0;
        // The sequence object is a temporary that sends its touch event when destroyed, at the end
        // of the statement, so the hold can be checked on the next line.
        QTest::touchEvent(w, screen).press(0, inside, w);
        EXPECT_EQ(held(), &up);
        if (slideOff) {
            QTest::touchEvent(w, screen).move(0, outside, w);
            EXPECT_EQ(held(), &up);
        }
        // The same touch point, id 0, goes through press, move and release, as one finger would.
        QTest::touchEvent(w, screen).release(0, slideOff ? outside : inside, w);
        QCoreApplication::processEvents();
        EXPECT_EQ(held(), nullptr);
        EXPECT_EQ(counter.lifts, 1);
    }
}

TEST_F(ButtonTest, PressIsPostedOnTheSessionBus) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    // A named connection separate from the one the panel posts on, so what is heard has really
    // travelled over the bus.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "ButtonTestListener");
    NotificationListener listener;
    // The empty service name accepts any sender. The argument match lets through only posts whose
    // first string is com.kavex.position.1, so other notifications don't reach the listener.
    ASSERT_TRUE(bus.connect(QString(), "/com/kavex/notify", "com.kavex.notify", "Post",
                            {"com.kavex.position.1"}, "s", &listener, SLOT(post(QString))));
    // A round trip: the bus has the match rule before anything is posted.
    bus.interface()->isServiceRegistered("org.freedesktop.DBus");
    // The panel posts only once its own connection, made off the main thread, is up.
    ASSERT_TRUE(QTest::qWaitFor([] { return qtcommon::SessionBus::connected(); }, 3000));

    QPushButton* w = button(1).widget();
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listener.names.isEmpty(); }, 3000));
    nothingMoreComesWithin(50);
    // Comparing the whole list also catches a second post from the same click.
    EXPECT_EQ(listener.names, QStringList{"com.kavex.position.1"});

    // The subscription and the named connection are dropped here, while the listener, a local
    // object, still exists.
    bus.disconnect(QString(), "/com/kavex/notify", "com.kavex.notify", "Post",
                   {"com.kavex.position.1"}, "s", &listener, SLOT(post(QString)));
    QDBusConnection::disconnectFromBus("ButtonTestListener");
}

TEST_F(ButtonTest, ScreenReaderFindsNamesAndHelpAndCanPress) {
    for (const auto& b : panel->commandButtons()) {
        SCOPED_TRACE(b->tag());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b->widget());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), b->widget()->text());
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
        // HelpTexts is indexed by tag, so a text placed in the wrong row shows up as the wrong
        // description.
        EXPECT_EQ(a->text(QAccessible::Description).toStdString(),
                  HelpTexts[static_cast<std::size_t>(b->tag())]);
    }
    // Spelled out once, because the loop takes its expected text from the table and would accept a
    // wrong entry there.
    EXPECT_EQ(panel->commandButton(10)->widget()->accessibleDescription(),
              "Turn Kavex on (can also be done from SBSettings or automatically).");
    const std::pair<const char*, const char*> controls[] = {
        {"bDonate", "Donate"}, {"bInfo", "Info"}, {"bSize", "Calibrate"}, {"bDone", "Done"}};
    for (const auto& [objectName, name] : controls) {
        auto* control = panel->window()->findChild<QPushButton*>(objectName);
        ASSERT_NE(control, nullptr) << objectName;
        EXPECT_EQ(control->accessibleName(), name) << objectName;
    }

    // The press action pushes the button without any pointer: it holds, then ends on its own.
    QtButton& right = button(2);
    LiftCounter counter;
    right.addLiftTarget(&counter);
    QAccessibleActionInterface* action =
        QAccessible::queryAccessibleInterface(right.widget())->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
    // The hold has to begin within doAction itself; the wait below then runs the event loop until
    // it ends with no release sent.
    EXPECT_EQ(held(), &right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return held() == nullptr; }, 2000));
    EXPECT_EQ(counter.lifts, 1);
}

// Grabs the button and counts pixels near the wanted colour, so a colour that is stored but not
// painted fails.
TEST_F(ButtonTest, TitleColourIsDrawn) {
    QtButton& on = button(10);
    struct Case {
        Color color;
        bool (*matches)(QRgb);
    };
    // Ranges, not exact values, because smoothed glyph edges blend with the background. Pure green
    // (0, 255, 0) matches, while white (255, 255, 255) fails on its red and blue.
    const Case cases[] = {
        {Color::greenColor(),
         [](QRgb p) { return qGreen(p) > 180 && qRed(p) < 90 && qBlue(p) < 90; }},
        {Color::redColor(),
         [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }},
    };
    for (const Case& c : cases) {
        // The same button is recoloured for the second case, so that also shows that a new colour
        // replaces the one already drawn.
        on.setTitleColor(c.color);
        EXPECT_EQ(on.titleColor(), c.color);
        const QImage image = on.widget()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += c.matches(image.pixel(x, y)) ? 1 : 0;
            }
        }
        // A handful of matching pixels is enough, since thin strokes may have few in the full
        // colour.
        EXPECT_GT(count, 5) << "the title is drawn in its colour";
    }
}

// Where every control of the panel sits.
std::map<QString, QRect> controlPlaces(QWidget* mainView) {
    // Keyed by object name, so comparing two maps finds a control that moved as well as one that
    // came or went. Hidden controls are included, because findChildren doesn't look at visibility.
    std::map<QString, QRect> places;
    for (QPushButton* control : mainView->findChildren<QPushButton*>()) {
        if (control->objectName() != QLatin1String("bDone")) {
            places[control->objectName()] = control->geometry();
        }
    }
    return places;
}

TEST_F(ButtonTest, TheReachabilityLineAndTheDonateButtonComeAndGoWithoutMovingAnything) {
    QWidget* mainView = panel->window()->findChild<QWidget*>(QStringLiteral("mainView"));
    auto* line = panel->window()->findChild<QLabel*>(QStringLiteral("reachabilityLine"));
    QWidget* donate = panel->window()->findChild<QWidget*>(QStringLiteral("bDonate"));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(donate, nullptr);
    EXPECT_TRUE(line->isHidden());
    // The reference layout, taken while the line is still hidden.
    const auto before = controlPlaces(mainView);

    // Nothing answers on the panel's port: the line shows, apart from the mode label.
    panel->controller().updateStatus(RefreshSender::None);
    QCoreApplication::processEvents();
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Kavex2 service not reachable"));
    EXPECT_NE(panel->controller().modeLabel->text(), "Kavex2 service not reachable");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Kavex2 service not reachable"));
    // Hiding the line must also be undone for assistive tools: the text alone would not tell
    // whether they see it as shown.
    EXPECT_FALSE(accessible->state().invisible);

    // Starts and ends with hidden, so both directions of the change are covered while the line is
    // visible.
    for (bool hidden : {true, false, true}) {
        panel->controller().bDonate->setHidden(hidden);
        QCoreApplication::processEvents();
        auto after = controlPlaces(mainView);
        // The donate button's own place is left out of the comparison by putting back its old
        // value; only the other controls have to stay put.
        after[QStringLiteral("bDonate")] = before.at(QStringLiteral("bDonate"));
        EXPECT_EQ(after, before) << "donate hidden " << hidden;
    }
    line->hide();
    QCoreApplication::processEvents();
    // Nothing is put back here: the donate button, left hidden by the last pass, has to have its
    // first place too.
    EXPECT_EQ(controlPlaces(mainView), before);
}

}  // namespace
}  // namespace kavex::qt

#include "ButtonTest.moc"
