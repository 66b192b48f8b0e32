// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <atomic>
#include <thread>

#include "app/KavexTunerViewController.h"
#include "qt/QtPlatform.h"
#include "qt/QtSettings.h"
#include "qt/QtViews.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackSite.h"
#include "tests/support/RecordingPlatform.h"
#include "tests/support/ReminderText.h"

namespace kavex::qt {
namespace {

using namespace std::chrono_literals;
using Fields = std::vector<std::string>;
using test::joined;
using test::LoopbackSite;

// Compared as a whole string, so its escapes count: %20 and %21 must stay as they are. Tests that
// expect it from the controller set the payment page base and the account to match.
const std::string DefaultPage =
    "https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&business=donate@kavex.com&lc=US&item_name="
    "Kavex2%20-%20Mirror%20Kavex%20-%20Thanks%20for%20your%20donation%21";

// One environment variable for the length of a test.
class ScopedVariable {
public:
    // The old value is read in the initializer list, before the body overwrites it. Only the
    // name's pointer is kept, so the name must outlive this object; the tests pass literals.
    ScopedVariable(const char* name, const std::string& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, QByteArray::fromStdString(value));
    }
    // qgetenv() gives an empty array both for an unset variable and for an empty one. had_ tells
    // them apart, so an unset variable ends unset and not empty.
    ~ScopedVariable() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The Qt platform, telling the test when the background calls it started have ended (through
// an atomic count: an order the thread sanitizer sees whichever libraries it ignores), and
// keeping the addresses it would open.
class WatchedPlatform : public test::RecordingPlatform {
public:
    // Counted on the calling thread before the work is handed over, so waitForBackground() cannot
    // find the counts equal while a call is still to run. The wrapper uses this object from the
    // other thread, so the platform must outlive the work.
    void inBackground(std::function<void()> fn) override {
        ++started;
        test::RecordingPlatform::inBackground([this, fn = std::move(fn)] {
            fn();
            // Added after fn has returned. The release pairs with the acquire in
            // waitForBackground(), so what fn wrote is visible to the main thread once the counts
            // match.
            ended_.fetch_add(1, std::memory_order_release);
        });
    }
    // Sleeps between looks and runs no event loop: what the work has queued for the main thread
    // stays queued until settle() or another turn of the loop. After 30 seconds it gives up and
    // returns false, so callers check the result.
    bool waitForBackground() {
        const auto watchdog = std::chrono::steady_clock::now() + 30s;
        while (ended_.load(std::memory_order_acquire) != started &&
               std::chrono::steady_clock::now() < watchdog) {
            std::this_thread::sleep_for(1ms);
        }
        return ended_.load(std::memory_order_acquire) == started;
    }

    int started = 0;  // main thread only

private:
    std::atomic<int> ended_{0};
};

// Looks through the application's top-level widgets, so the test needs no handle from the
// platform. A box that is hidden but not yet deleted does not count. The result is borrowed, and
// null when no alert shows.
QMessageBox* shownAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->objectName() == QLatin1String("alert")) {
            return box;
        }
    }
    return nullptr;
}

// Matches the whole text exactly and returns null when no button has it, so a shortened title is
// not found.
QAbstractButton* buttonTitled(QMessageBox* box, const char* title) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QString::fromUtf8(title)) {
            return button;
        }
    }
    return nullptr;
}

// Runs the main thread's queue until the alert is gone and deleted.
void settle() {
    // The order matters: these events can close the alert and queue its deletion, which the next
    // line then carries out.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A controller with real settings downloads a list from a loopback server while the main thread
// keeps tapping donate. The test then follows the new list through the alert, the settings in
// memory and the file, and last through a tap on the alert's own donate button.
TEST(ReminderThread, TheDownloadHandsItsWholeListOverBeforeTheAlertShows) {
    LoopbackSite server;
    const std::string oldPage = server.base() + "/old";
    const std::string newPage = server.base() + "/new";
    const Fields oldFile{"head",       "5",     "Old", "Old message", "Old later",
                         "Old donate", oldPage, "OK",  "tail"};
    // The checks below show what the fields are for: field 1 is the number stored as "nag", fields
    // 2 and 3 are the alert's title and message, 4 and 5 its buttons, and 6 the address to open.
    // The line break in the first field and the empty last one must survive the download and the
    // settings file.
    const Fields newFile{"head\n",
                         "7",
                         "Enjoying KavexTuner?",
                         "Donations keep it going.",
                         "Not now",
                         "Donate",
                         newPage,
                         "OK",
                         ""};
    server.answer("/nag.html",
                  {LoopbackSite::response(200, "Content-Type: text/html\r\n", joined(newFile))});
    // Set before launchReminder(), so the download goes to the loopback server.
    ScopedVariable site("KAVEX_INFO_SITE_BASE", server.base());

    QTemporaryDir dir;
    const QString file = dir.filePath("KavexTuner.conf");
    QtSettings settings(file);
    settings.setArray("nagInfo", oldFile);
    settings.setInteger("run", 4);  // the fifth launch downloads
    // Puts the old list and the run count in the file before the controller starts, so the final
    // reread can tell new contents from old.
    ASSERT_TRUE(settings.synchronize());

    WatchedPlatform platform;
    // A reference to the platform's own record, so clearing it below clears what the platform goes
    // on adding to.
    std::vector<std::string>& opened = platform.opened;
    const test::ClosedPort nobody;
    ServiceLink link(nobody.port());
    KavexTunerViewController controller(platform, link);
    test::FakeButton donateButton;
    controller.bDonate = &donateButton;
    controller.defaults = &settings;
    controller.launchReminder();
    ASSERT_EQ(platform.started, 1);
    EXPECT_EQ(donateButton.hidden, false);

    // Taps while the download runs find the old list or the new one, each whole.
    QMessageBox* alert = nullptr;
    const QDeadlineTimer watchdog(30s);
    // The lookup comes before the tap, so the loop ends without another tap once the alert shows.
    // The deadline keeps a lost download from hanging the test.
    while ((alert = shownAlert()) == nullptr && !watchdog.hasExpired()) {
        // Each pass taps on the main thread while the download may be running on another, then
        // gives the queue up to 5 ms so that the result can arrive.
        controller.donate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_NE(alert, nullptr);
    ASSERT_FALSE(opened.empty());
    // An address that is neither page would mean that a tap had read a list partly replaced.
    for (const std::string& address : opened) {
        EXPECT_TRUE(address == oldPage || address == newPage) << address;
    }
    // However often donate was tapped, the server saw a single request.
    EXPECT_EQ(server.requests(), Fields{"/nag.html"});

    // By the time the alert shows, the list is held, stored and written through.
    EXPECT_EQ(settings.integerForKey("nag"), 7);
    EXPECT_EQ(settings.arrayForKey("nagInfo"), newFile);
    EXPECT_EQ(alert->text(), QStringLiteral("Enjoying KavexTuner?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Donations keep it going."));
    ASSERT_NE(buttonTitled(alert, "Not now"), nullptr);
    QAbstractButton* donateInAlert = buttonTitled(alert, "Donate");
    ASSERT_NE(donateInAlert, nullptr);

    // Drops the addresses from the loop, so the one left must come from the button in the alert.
    opened.clear();
    QTest::mouseClick(donateInAlert, Qt::LeftButton);
    EXPECT_EQ(opened, Fields{newPage});
    // Waits before the locals go away, since the background wrapper still counts into the
    // platform.
    EXPECT_TRUE(platform.waitForBackground());
    settle();
    EXPECT_EQ(shownAlert(), nullptr);

    // A second settings object on the same file checks that the list and the donated flag can be
    // read back apart from the first one.
    QtSettings reread(file);
    EXPECT_EQ(reread.arrayForKey("nagInfo"), newFile);
    EXPECT_TRUE(reread.boolForKey("donated"));
}

// The server has no answer set up, so the download fails. The stored list stays in the settings
// untouched, yet donate() opens the default page and not the stored address: the failed download
// leaves the controller holding no list.
TEST(ReminderThread, AFailedDownloadLeavesNoListAndTheDefaultPage) {
    LoopbackSite server;  // answers 404 to everything
    ScopedVariable site("KAVEX_INFO_SITE_BASE", server.base());
    ScopedVariable payment("KAVEX_PAYMENT_PAGE_BASE", "https://www.paypal.com");
    ScopedVariable account("KAVEX_DONATION_ACCOUNT", "donate@kavex.com");
    QTemporaryDir dir;
    QtSettings settings(dir.filePath("KavexTuner.conf"));
    // Field 6 differs from the default page, so the address opened at the end tells which of the
    // two was used.
    const Fields stored{"0", "1", "2", "3", "4", "5", "https://www.kavex.com/stored", "LATER"};
    settings.setArray("nagInfo", stored);
    settings.setInteger("run", 9);

    WatchedPlatform platform;
    const std::vector<std::string>& opened = platform.opened;
    const test::ClosedPort nobody;
    ServiceLink link(nobody.port());
    KavexTunerViewController controller(platform, link);
    test::FakeButton donateButton;
    controller.bDonate = &donateButton;
    controller.defaults = &settings;
    controller.launchReminder();
    // The background work must end first and the queue run second. Only then does a missing alert
    // mean that none was coming, and not that it was late.
    ASSERT_TRUE(platform.waitForBackground());
    settle();

    EXPECT_EQ(donateButton.hidden, false);
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(settings.arrayForKey("nagInfo"), stored);
    controller.donate();
    EXPECT_EQ(opened, Fields{DefaultPage});
}

// Keeps each index in the order it came, so an alert that answered twice would show as two
// entries.
struct RecordingDelegate : AlertDelegate {
    void clickedButtonAtIndex(int index) override { indices.push_back(index); }
    std::vector<int> indices;
};

// A small window that tells whether it has been painted yet, read from any thread.
class WatchedWindow : public QObject {
public:
    WatchedWindow() {
        widget.resize(200, 100);
        // The filter sees the paint event before the widget handles it, so painted() turns true as
        // the first paint begins.
        widget.installEventFilter(this);
    }
    bool painted() const { return painted_.load(); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted_ = true;
        }
        // Returning false lets the event go on to the widget, which still has to paint itself.
        return false;
    }
    QWidget widget;
    // Declared after widget because it takes its address, and members are built in the order they
    // are declared.
    QtView view{&widget};

private:
    // Set on the main thread and read from the background call, hence atomic.
    std::atomic<bool> painted_{false};
};

// Background work handed over while the window's first frame is still to come starts after that
// frame is painted; with no window on its way it starts at once.
TEST(ReminderThread, BackgroundWorkStartsAfterTheWindowsFirstFrame) {
    QtPlatform platform;
    WatchedWindow window;
    platform.makeKeyAndVisible(&window.view);

    std::atomic<bool> ran{false};
    std::atomic<bool> paintedFirst{false};
    platform.inBackground([&] {
        // Stored before ran is set. The test waits for ran, so by then this answer is in place.
        paintedFirst = window.painted();
        ran = true;
    });
    // msleep() runs no events, so the window cannot paint here. Work that starts during these 50
    // ms did not wait for the frame.
    QThread::msleep(50);
    EXPECT_FALSE(ran) << "started before the window was painted";
    // qWaitFor() runs the event loop, which lets the window paint and so lets the work start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.load(); }, 2000));
    EXPECT_TRUE(paintedFirst);

    // A fresh platform that has been given no window, so it has no first frame to wait for.
    QtPlatform idle;
    std::atomic<bool> ranAtOnce{false};
    idle.inBackground([&] { ranAtOnce = true; });
    const QDeadlineTimer bound(2000);
    while (!ranAtOnce && !bound.hasExpired()) {
        std::this_thread::sleep_for(1ms);  // no event loop: nothing waits for it
    }
    EXPECT_TRUE(ranAtOnce);
}

// Work for after the first frame waits for the window's first paint; with no window shown it
// still runs within the bound, and once that frame has come it runs at once.
TEST(ReminderThread, WorkForAfterTheFirstFrameWaitsForItOrForItsBound) {
    QtPlatform platform;
    WatchedWindow window;
    bool ran = false;
    bool paintedFirst = false;
    // Handed over before the window shows, as the panel does while it is built.
    platform.afterFirstFrame([&] {
        paintedFirst = window.painted();
        ran = true;
    });
    // Turns the queue once with no window shown: the work must still be waiting after it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran) << "ran before the window was shown";
    platform.makeKeyAndVisible(&window.view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 3000));
    EXPECT_TRUE(paintedFirst) << "ran before the window was painted";
    bool ranAtOnce = false;
    platform.afterFirstFrame([&] { ranAtOnce = true; });
    // No events run between the call and this check, so the work must have run inside
    // afterFirstFrame() itself.
    EXPECT_TRUE(ranAtOnce);

    QtPlatform windowless;
    bool ranWithin = false;
    windowless.afterFirstFrame([&] { ranWithin = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranWithin) << "ran before its bound with no window shown";
    // The bound is the platform's own constant, with 3 seconds on top for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranWithin; }, QtPlatform::firstFrameBoundMs + 3000));
}

// Each case shows a new alert, answers it one way and compares the indices the delegate received.
// Index 0 is the cancel button and 1 the first of the further buttons. Closing the window must
// leave the list empty, while Escape must give 0, so the two are not the same answer.
TEST(ReminderAlert, ButtonsGiveTheirIndexAndEscapeIsTheCancelButton) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        std::vector<int> indices;
    };
    const Case cases[] = {
        {"cancel button",
         [](QMessageBox* box) { QTest::mouseClick(buttonTitled(box, "Later"), Qt::LeftButton); },
         {0}},
        {"second button",
         [](QMessageBox* box) { QTest::mouseClick(buttonTitled(box, "Donate"), Qt::LeftButton); },
         {1}},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, {0}},
        // Enter presses the default button, the cancel button: only a deliberate tap donates.
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, {0}},
        {"keypad Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Enter); }, {0}},
        // Closing the window answers nothing.
        {"closed", [](QMessageBox* box) { box->close(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtPlatform platform;
        RecordingDelegate delegate;
        platform.showAlert({"Title", "Message", "Later", {"Donate"}}, &delegate);
        // QPointer turns null when the box is deleted, which lets the last check tell a deleted
        // alert from one that is only hidden.
        QPointer<QMessageBox> box = shownAlert();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(delegate.indices.empty());
        // The Enter cases rest on this: Enter presses whichever button is the default. The cast is
        // there because defaultButton() has a narrower type than the lookup returns.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), buttonTitled(box, "Later"));
        c.answer(box);
        // The deletion is queued, so both the indices and the null pointer are checked only after
        // the queue has run.
        settle();
        EXPECT_EQ(delegate.indices, c.indices);
        EXPECT_TRUE(box.isNull());
    }
}

// The texts hold markup and a link. Plain text format on the box and on its message label makes
// them show as written, with no link to follow. The click at the end has no delegate to tell and
// must only close the alert.
TEST(ReminderAlert, ShowsTheFileTextsAsTheyAreAndWithoutADelegateOnlyCloses) {
    QtPlatform platform;
    const std::string message = "<b>Thanks</b> <a href=\"file:///etc/passwd\">here</a>";
    platform.showAlert({"<i>Title</i>", message, "Later", {"Donate"}}, nullptr);
    QPointer<QMessageBox> box = shownAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // Qt's own object name for the message label, which QMessageBox gives no access to. If Qt
    // renamed it, the check below would fail instead of passing unseen.
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text().toStdString(), message);
    QTest::mouseClick(buttonTitled(box, "Donate"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(box.isNull());
}

class ClickedButtons : public AlertDelegate {
public:
    void clickedButtonAtIndex(int index) override { indices.push_back(index); }
    std::vector<int> indices;
};

// A reminder file can hold 64 KB in any field: the alert still fits the screen, shows as much of
// the message as fits, as the file has it, and a finger reaches both buttons.
TEST(ReminderAlert, HugeTextsFitTheScreenAndTheButtonsTakeATouch) {
    std::string lines;
    // 12,000 times the 5 characters of "line\n" gives 60,000, just under the 64 KB a field can
    // hold.
    for (int i = 0; i < 12000; ++i) {
        lines += "line\n";
    }
    ASSERT_EQ(lines.size(), 60000U);
    struct Case {
        const char* name;
        AlertSpec alert;
        bool cut;
    };
    // The last value says whether the message must come out shortened. In the third case only the
    // title and the buttons are huge, so the short message has to stay whole.
    const Case cases[] = {
        {"12,000 line breaks", {"Enjoying KavexTuner?", lines, "Later", {"Donate"}}, true},
        {"one line of 60,000", {"Title", std::string(60000, 'x'), "Later", {"Donate"}}, true},
        {"title and buttons", {lines, "Donations keep it going.", lines, {lines}}, false},
    };
    QPointingDevice* finger = QTest::createTouchDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtPlatform platform;
        ClickedButtons clicked;
        platform.showAlert(c.alert, &clicked);
        QPointer<QMessageBox> box = shownAlert();
        ASSERT_NE(box, nullptr);
        // The geometry below is read only once the window is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry()))
            << box->frameGeometry().width() << "x" << box->frameGeometry().height();
        const QString message = QString::fromStdString(c.alert.message);
        const QString shown = box->informativeText();
        if (c.cut) {
            // U+2026 is the ellipsis that marks a shortened message.
            ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
            QString head = shown.chopped(1);
            // "line\n…" leaves "line\n", which is how the file itself begins, so its break stays.
            // "xxx\n…" leaves "xxx\n", which is not in the file: that break belongs to the
            // ellipsis and is dropped.
            if (!message.startsWith(head) && head.endsWith(u'\n')) {
                head.chop(1);  // the ellipsis has a line of its own
            }
            // An ellipsis with next to no text before it would pass the prefix check, so some of
            // the message must be left.
            EXPECT_GT(head.size(), 20);
            EXPECT_TRUE(message.startsWith(head)) << "the file's own text";
        } else {
            EXPECT_EQ(shown, message);
        }
        ASSERT_EQ(box->buttons().size(), 2);
        for (QAbstractButton* button : box->buttons()) {
            EXPECT_TRUE(button->isVisible());
            // Each button must be whole on the screen as well as inside the box; the first check
            // uses global coordinates and the next the box's own.
            EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
            EXPECT_TRUE(
                box->rect().contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())));
        }
        // The second button, by touch.
        QAbstractButton* donate = box->buttons().at(0) == box->escapeButton()
                                      ? box->buttons().at(1)
                                      : box->buttons().at(0);
        const QPoint centre = donate->mapTo(box, donate->rect().center());
        // Each touchEvent() statement delivers its event when its temporary ends, so press and
        // release arrive as two events. The point is in the box's coordinates.
        QTest::touchEvent(box, finger).press(0, centre, box.data());
        QTest::touchEvent(box, finger).release(0, centre, box.data());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !clicked.indices.empty(); }, 2000));
        EXPECT_EQ(clicked.indices, std::vector<int>{1});
        settle();
        EXPECT_TRUE(box.isNull());
    }
}

// Sets field 6 of the held list, or holds no list, then taps donate and compares what the platform
// was asked to open. A good address must arrive character for character, and a refused one must
// open nothing.
TEST(ReminderAddress, WhatReachesTheSystemIsTheAddressAsWritten) {
    ScopedVariable payment("KAVEX_PAYMENT_PAGE_BASE", "https://www.paypal.com");
    ScopedVariable account("KAVEX_DONATION_ACCOUNT", "donate@kavex.com");
    struct Case {
        std::optional<std::string> field6;  // none: no fields held
        std::optional<std::string> opened;  // none: nothing opens
    };
    const Case cases[] = {
        {std::nullopt, DefaultPage},
        {"https://www.kavex.com/thanks?item=a%20b&to=me@kavex.com",
         "https://www.kavex.com/thanks?item=a%20b&to=me@kavex.com"},
        {"mailto:donate@kavex.com", "mailto:donate@kavex.com"},
        // A refused field 6 opens nothing; the default page never stands in for it.
        {"javascript:alert(1)", std::nullopt},
        {"kavex-pay:now", std::nullopt},
        {"https://www.kavex.com/not well formed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field6.value_or("none"));
        QTemporaryDir dir;
        QtSettings settings(dir.filePath("KavexTuner.conf"));
        test::RecordingPlatform platform;
        const std::vector<std::string>& opened = platform.opened;
        const test::ClosedPort nobody;
        ServiceLink link(nobody.port());
        KavexTunerViewController controller(platform, link);
        controller.defaults = &settings;
        // Without this the controller's list stays as it was built, and the default page is
        // expected. The list set here ends at index 6, the address.
        if (c.field6) {
            controller.nagInfo = Fields{"0", "1", "2", "3", "4", "5", *c.field6};
        }
        controller.donate();
        // The tap is recorded even when the address is refused and nothing opens.
        EXPECT_TRUE(settings.boolForKey("donated"));
        // An assertion that ends the test, since opened[0] is read below.
        ASSERT_EQ(opened.size(), c.opened ? 1u : 0u);
        if (!c.opened) {
            continue;
        }
        EXPECT_EQ(opened[0], *c.opened);
        // The system gets this address's own encoding back: nothing encoded twice, '@' kept.
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(opened[0]), QUrl::StrictMode);
        // "a%20b" must come back as it is: encoding it a second time would give "a%2520b", and a
        // changed '@' would give "%40".
        EXPECT_EQ(url.toEncoded().toStdString(), *c.opened);
        if (*c.opened == DefaultPage) {
            const QUrlQuery query(url);
            EXPECT_EQ(query.queryItemValue("business"), QStringLiteral("donate@kavex.com"));
            // Full decoding turns %20 back into a space and %21 into an exclamation mark, so the
            // item name can be compared as readable text.
            EXPECT_EQ(query.queryItemValue("item_name", QUrl::FullyDecoded),
                      QStringLiteral("Kavex2 - Mirror Kavex - Thanks for your donation!"));
        }
    }
}

}  // namespace
}  // namespace kavex::qt
