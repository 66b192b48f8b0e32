// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A full disk never empties the service's saved layouts or the panel's settings: the old file
// stays byte for byte, the failure is said once, and the next write that fits wins.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "kavex2/StateFile.h"
#include "qt/QtSettings.h"
#include "tests/disk/SmallDisk.h"
#include "tests/support/Loopback.h"
#include "tests/support/ServiceProcess.h"

namespace kavex::test {
namespace {

using namespace std::chrono_literals;

// Puts four users of the disk through the same sequence: the state file class, the settings class,
// a running service and a launched panel. Most steps follow one path: write a good file, fill the
// disk, try to write again, compare the file byte for byte and count the error message, then make
// room and expect the write to succeed. The bodies run in onSmallDisk's child, so skipWithoutADisk
// comes last in each test to turn the result into a skip or a failure. Error output is kept in
// /tmp, where the full disk cannot cut it short.
constexpr std::size_t DiskBytes = 64 * 1024;

// This process's standard error, into a file, while it lives.
class CapturedError {
public:
    // Works on the descriptor, so it catches what any library in this process writes to standard
    // error. The flush comes first so that earlier text still goes to the old target, and the
    // duplicate keeps that target for the destructor.
    explicit CapturedError(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedError() {
        // Flushed while the file is still in place; otherwise buffered text would come out on the
        // restored standard error.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::unlink(path_.c_str());
    }
    // Gives what has been written since construction, not since the last call, so counts taken
    // from it add up over a test.
    std::string text() const {
        std::fflush(stderr);
        return readFile(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

// Counts matches that do not overlap: "aa" occurs twice in "aaaa", at 0 and 2. part must not be
// empty, or the search would never move on.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// Outside the small disk, so that the report has room.
std::string errorFileName(const char* name) {
    // The process id keeps test runs going on at the same time from sharing a file.
    return std::string("/tmp/kavex-small-disk-") + name + "-" + std::to_string(::getpid());
}

// GTEST_SKIP returns from this function and not from the test that calls it, so nothing that needs
// the disk may follow the call.
void skipWithoutADisk(const std::string& why, bool passed) {
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_TRUE(passed);
}

// The two layouts differ in each number, so a file that mixed old and new values would match
// neither.
const kavex2::Layout First{{12, 34, 200, 300}, {1, 2, 480, 320}};
const kavex2::Layout Second{{5, 6, 7, 8}, {9, 10, 11, 12}};

TEST(StateFileOnAFullDisk, KeepsTheSavedLayoutsSaysSoOnceAndTakesTheNextSaveThatFits) {
    bool passed = false;
    const std::string why = onSmallDisk(
        DiskBytes,
        [](const std::string& disk) {
            kavex2::StateFile store(QString::fromStdString(disk + "/state"));
            const std::string path = disk + "/state/layouts.json";
            const std::string failure = "cannot write state file";
            CapturedError error(errorFileName("state"));
            // Saved while there is room, to have an old file whose bytes can be compared after the
            // failures.
            EXPECT_TRUE(store.save(First));
            const std::string saved = readFile(path);

            fillDisk(disk, 0);
            // Three failures in a row must leave one message, which is counted after the loop.
            for (int attempt = 0; attempt < 3; ++attempt) {
                EXPECT_FALSE(store.save(Second));
                EXPECT_EQ(readFile(path), saved);
            }
            EXPECT_EQ(count(error.text(), failure), 1) << error.text();
            // The exact list also shows that the failed saves left no temporary file behind.
            EXPECT_EQ(namesIn(disk + "/state"), std::vector<std::string>{"layouts.json"});

            // One page is room enough for the file: the save is whole.
            fillDisk(disk, 1);
            EXPECT_TRUE(store.save(Second));
            // A second StateFile reads the layouts back from the disk, so the check does not rest
            // on what the first one holds in memory.
            EXPECT_EQ(
                kavex2::StateFile(QString::fromStdString(disk + "/state")).load().portraitFrame,
                Second.portraitFrame);
            EXPECT_EQ(namesIn(disk + "/state"), std::vector<std::string>{"layouts.json"});

            // After a save that got through, the next failure is said again.
            const std::string second = readFile(path);
            fillDisk(disk, 0);
            EXPECT_FALSE(store.save(First));
            EXPECT_EQ(readFile(path), second);
            // The captured text still holds the message from the first round, so one new message
            // makes two.
            EXPECT_EQ(count(error.text(), failure), 2) << error.text();
            emptyFiller(disk);
            return std::string();
        },
        passed);
    skipWithoutADisk(why, passed);
}

TEST(SettingsOnAFullDisk, KeepTheFileSayItOnceAndTakeTheNextWriteThatFits) {
    bool passed = false;
    const std::string why = onSmallDisk(
        DiskBytes,
        [](const std::string& disk) {
            int argc = 1;
            char name[] = "disk_tests";
            char* argv[] = {name, nullptr};
            // Made inside the child, which is the process that runs the event loop below. Qt keeps
            // referring to argc and argv, so they are declared first and outlive it.
            QCoreApplication application(argc, argv);
            const std::string path = disk + "/KavexTuner.conf";
            const std::string old = "[General]\ndonated=true\nrun=41\n";
            const std::string failure = "kavex-tuner: cannot write settings file";
            // More than a page, so that one free page is not room enough either.
            const std::vector<std::string> fields{"OK", std::string(5000, 'm')};
            for (const std::size_t freePages : {0, 1}) {
                SCOPED_TRACE(freePages);
                writeFile(path, old);
                CapturedError error(errorFileName("settings"));
                qt::QtSettings settings(QString::fromStdString(path));
                fillDisk(disk, freePages);
                settings.setInteger("run", 42);
                settings.setArray("nagInfo", fields);
                EXPECT_FALSE(settings.synchronize());
                // One more change between the two calls, so the second synchronize also has
                // something unsaved to write.
                settings.setBool("helpShown10", true);
                EXPECT_FALSE(settings.synchronize());
                // The store's own write from the event loop fails too, and says nothing more.
                QCoreApplication::processEvents();
                EXPECT_EQ(readFile(path), old);
                EXPECT_EQ(count(error.text(), failure), 1) << error.text();
                // What was set is kept, and goes out with the next write that fits.
                EXPECT_EQ(settings.integerForKey("run"), 42);
                emptyFiller(disk);
                EXPECT_TRUE(settings.synchronize());
                // The whole text is compared: donated from the old file is still there, the keys
                // are in alphabetical order, and the array is joined with a comma and a space.
                EXPECT_EQ(readFile(path),
                          "[General]\ndonated=true\nhelpShown10=true\nnagInfo=OK, " + fields[1] +
                              "\nrun=42\n");
                // After a write that got through, the next failure is said again.
                fillDisk(disk, 0);
                settings.setInteger("run", 43);
                // The disk is full again, and the count below goes from one to two because the
                // write in between got through.
                EXPECT_FALSE(settings.synchronize());
                EXPECT_EQ(count(error.text(), failure), 2) << error.text();
                emptyFiller(disk);
                EXPECT_TRUE(settings.synchronize());
                // A new store on the same path has to find 43 in the file itself.
                EXPECT_EQ(qt::QtSettings(QString::fromStdString(path)).integerForKey("run"), 43);
            }
            return std::string();
        },
        passed);
    skipWithoutADisk(why, passed);
}

// Takes the port from the first line the service prints. Gives "" when no line comes within 5
// seconds or it starts differently; atoi then makes that 0, which the test treats as not started.
std::string servicePort(Running& service) {
    const std::string line = service.readLine(5s);
    const std::string prefix = "kavex2-service listening on 127.0.0.1:";
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
}

// True means that dbus-send sent the signal, not that the service has acted on it. Callers
// therefore wait for an effect they can see.
bool postSave() {
    return runProgram({"dbus-send", "--session", "--type=signal", "/com/kavex/notify",
                       "com.kavex.notify.Post", "string:com.kavex.position.20"},
                      {}, 5s)
               .status == 0;
}

TEST(ServiceOnAFullDisk, ASaveThatCannotBeWrittenKeepsTheSavedLayoutsAndIsSaidOnce) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        GTEST_SKIP() << "no session bus to send Save on";
    }
    bool passed = false;
    const std::string why = onSmallDisk(
        DiskBytes,
        [](const std::string& disk) -> std::string {
            // Asked from inside the child, because a bus that answers outside may refuse a process
            // in another user namespace. The returned reason makes the test skip instead of fail.
            const Ran ping = runProgram(
                {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"},
                {}, 5s);
            if (ping.status != 0) {
                return "the session bus does not answer in the disk's namespace: " +
                       ping.standardError;
            }
            const std::string state = disk + "/state";
            const std::string path = state + "/layouts.json";
            const std::string errors = errorFileName("service");
            const std::string failure = "cannot write state file";
            // The service is a process of its own, so its messages are read afresh from its error
            // file at each call.
            const auto said = [&] { return count(readFile(errors), failure); };
            const auto savedPortrait = [&] {
                return kavex2::StateFile(QString::fromStdString(state)).load().portraitFrame;
            };
            // Port 0 lets the system choose a free port, which is then read from the service's
            // output; parallel runs do not collide.
            Running service({KAVEX_SERVICE_BINARY, "--port", "0", "--state-dir", state},
                            {{"QT_QPA_PLATFORM", "offscreen"}}, errors);
            const int port = std::atoi(servicePort(service).c_str());
            EXPECT_GT(port, 0) << readFile(errors);
            // EXPECT_GT does not stop the body, so it is left here. The empty reason means that
            // the body ran, and the recorded failure makes the child exit with 1.
            if (port <= 0) {
                return std::string();
            }
            // Sends a frame and waits until the service reports it. The save request travels
            // separately over the bus, and without the wait it could be handled before the frame
            // arrived.
            const auto show = [&](const CGRect& frame) {
                sendFrame(static_cast<std::uint16_t>(port), false, frame);
                EXPECT_TRUE(
                    waitForStatus(static_cast<std::uint16_t>(port),
                                  [&](const TunerStatus& s) { return s.portraitFrame == frame; }));
            };
            show(First.portraitFrame);
            EXPECT_TRUE(postSave());
            EXPECT_TRUE(waitUntil([&] { return savedPortrait() == First.portraitFrame; }, 5s));
            const std::string saved = readFile(path);

            fillDisk(disk, 0);
            show(Second.portraitFrame);
            EXPECT_TRUE(postSave());
            // Waiting for the message shows that the save was tried and failed; comparing the file
            // any earlier could pass before anything had happened.
            EXPECT_TRUE(waitUntil([&] { return said() == 1; }, 5s)) << readFile(errors);
            EXPECT_EQ(readFile(path), saved);
            EXPECT_TRUE(postSave());
            EXPECT_TRUE(postSave());
            // Looks for something that must not happen, so a passing run waits out the full
            // second. That gives the two extra saves time to be handled.
            const bool saidAgainWithinASecond = waitUntil([&] { return said() > 1; }, 1s);
            EXPECT_FALSE(saidAgainWithinASecond) << readFile(errors);
            EXPECT_EQ(readFile(path), saved);
            EXPECT_EQ(namesIn(state), std::vector<std::string>{"layouts.json"});

            // With room again the next save wins, and the next failure is said again.
            emptyFiller(disk);
            EXPECT_TRUE(postSave());
            EXPECT_TRUE(waitUntil([&] { return savedPortrait() == Second.portraitFrame; }, 5s));
            fillDisk(disk, 0);
            show(First.portraitFrame);
            EXPECT_TRUE(postSave());
            EXPECT_TRUE(waitUntil([&] { return said() == 2; }, 5s)) << readFile(errors);
            // Read after the second message has appeared, so the failed save of the first layout
            // is already over and the second layout must still be in the file.
            EXPECT_EQ(savedPortrait(), Second.portraitFrame);
            emptyFiller(disk);
            ::unlink(errors.c_str());
            return std::string();
        },
        passed);
    skipWithoutADisk(why, passed);
}

class PanelOnAFullDisk : public testing::TestWithParam<std::size_t> {};

TEST_P(PanelOnAFullDisk, ALaunchThatCannotWriteKeepsTheSettingsAndSaysSoOnce) {
    const std::size_t freePages = GetParam();
    bool passed = false;
    const std::string why = onSmallDisk(
        DiskBytes,
        [&](const std::string& disk) {
            const std::string folder = disk + "/config/Kavex";
            const std::string path = folder + "/KavexTuner.conf";
            ::mkdir((disk + "/config").c_str(), 0700);
            ::mkdir(folder.c_str(), 0700);
            // Kept without the run line, so that each expected file below is this text plus its
            // own run number.
            const std::string settings = "[General]\ndonated=true\nhelpShown10=true\nnag=5\n";
            const std::string old = settings + "run=41\n";
            writeFile(path, old);
            const ClosedPort nobody;
            const std::map<std::string, std::string> environment{
                {"XDG_CONFIG_HOME", disk + "/config"},
                {"KAVEX_EXIT_AFTER_SHOWN", "1"},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"KAVEX_SERVICE_PORT", std::to_string(nobody.port())},
                {"KAVEX_INFO_SITE_BASE", nobody.url()}};
            const std::string failure = "kavex-tuner: cannot write settings file";

            fillDisk(disk, freePages);
            const Ran full = runProgram({KAVEX_TUNER_BINARY}, environment, 30s);
            EXPECT_EQ(full.status, 0) << full.standardError;
            const std::string after = readFile(path);
            // One page may be room enough for the file, or be taken by the save's lock.
            if (freePages == 0 || after == old) {
                EXPECT_EQ(after, old);
                EXPECT_EQ(count(full.standardError, failure), 1) << full.standardError;
            } else {
                EXPECT_EQ(after, settings + "run=42\n");
                EXPECT_EQ(count(full.standardError, failure), 0) << full.standardError;
            }
            // Lock files may stay behind, but a leftover temporary file would have another name
            // and fail here.
            for (const std::string& name : namesIn(folder)) {
                EXPECT_TRUE(name == "KavexTuner.conf" || name == "KavexTuner.conf.launch.flock" ||
                            name == "KavexTuner.conf.lock")
                    << name;
            }

            emptyFiller(disk);
            const Ran roomy = runProgram({KAVEX_TUNER_BINARY}, environment, 30s);
            EXPECT_EQ(roomy.status, 0) << roomy.standardError;
            EXPECT_EQ(count(roomy.standardError, failure), 0) << roomy.standardError;
            // A launch that can write raises run by one. If the first could not, the file goes
            // from 41 to 42 now; if it could, it already held 42 and goes to 43.
            EXPECT_EQ(readFile(path), settings + (after == old ? "run=42\n" : "run=43\n"));
            return std::string();
        },
        passed);
    skipWithoutADisk(why, passed);
}

// With 0 free pages the write must fail. With 1 either outcome is accepted, as long as the file
// and the message agree.
INSTANTIATE_TEST_SUITE_P(FreePages, PanelOnAFullDisk, testing::Values(0, 1));

}  // namespace
}  // namespace kavex::test
