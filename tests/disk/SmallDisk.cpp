// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/disk/SmallDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Gives the disk tests a small file system that can be filled without touching the real one,
// together with helpers for files and programs. onSmallDisk forks a child, which mounts the tmpfs
// in its own namespace and runs the test body; a pipe brings back a reason to skip, and the exit
// status brings back the outcome of the assertions. Inside the body, fillDisk and emptyFiller set
// how much room is left, while runProgram and Running start programs that inherit the child's view
// of the disk. Both share spawn and reap.
extern char** environ;

namespace kavex::test {

namespace {

using Clock = std::chrono::steady_clock;

// The exit status of a child that could not test. It has to differ from 0 and 1, with which the
// child reports how its assertions went.
constexpr int Unavailable = 77;

// The text goes out in a single write, because the kernel takes an id map in one piece. There is
// no O_CREAT, so the file has to exist already.
bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In the child: a mount namespace of its own with the tmpfs on folder, or why not.
std::string enterSmallDisk(const std::string& folder, std::size_t bytes) {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("a mount namespace of its own: ") + std::strerror(errno);
        }
    } else {
        // The ids are read before unshare. In a new user namespace without a map they would read
        // as the overflow id, and the map would then name the wrong user.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("not root, and no user namespace: ") + std::strerror(errno);
        }
        // The order matters: an unprivileged process may write gid_map only after setgroups is
        // denied. For user 1000 the map reads "0 1000 1", which makes that one user root inside
        // the namespace and so able to mount.
        if (!writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return std::string("cannot map the user into its namespace: ") + std::strerror(errno);
        }
    }
    // Nothing mounted here reaches the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    // For 64 * 1024 bytes this gives "size=65536,mode=0700", which is room for 16 pages of 4096
    // bytes.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("kavex-small-disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
    return {};
}

// Builds the null-terminated array that exec-style calls expect. The pointers lead into the given
// strings, which must stay alive and unchanged while the array is in use.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Starts from this process's environment and lets changes override it; going through a map leaves
// one entry per name. Splitting at the first '=' keeps values that contain one: "A=b=c" becomes A
// with "b=c".
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) {
            all[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        all[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : all) {
        out.push_back(name + "=" + value);
    }
    return out;
}

// Starts a program with its input from /dev/null. A negative outFd discards its output, while a
// negative errFd leaves it on this process's standard error. Gives the process id, or -1 when it
// could not be started.
int spawn(const std::vector<std::string>& arguments,
          const std::map<std::string, std::string>& environment, int outFd, int errFd) {
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = environmentWith(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        // The descriptors passed in are close-on-exec. The duplicate made here is not, so the
        // program keeps just the standard stream.
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (errFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int result = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr,
                                      pointers(args).data(), pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// The exit status, or -1 when it has not ended by the deadline (it is then killed).
int reap(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A death by signal is told apart from a normal exit by adding 128: SIGTERM, 15, gives
            // 143. It is therefore not mistaken for the -1 of a missed deadline.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        // Checked after waitpid, so a program that has already ended is reported even when the
        // deadline is past. SIGKILL cannot be caught, which lets the wait after it block without a
        // bound.
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::string onSmallDisk(std::size_t bytes,
                        const std::function<std::string(const std::string&)>& body,
                        bool& childPassed) {
    childPassed = false;
    char folderTemplate[] = "/tmp/kavex-small-disk-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        return std::string("no folder for the disk: ") + std::strerror(errno);
    }
    const std::string folder = folderTemplate;
    int why[2];
    // Close-on-exec keeps programs started by the body from holding the write end open, which
    // would keep the read loop below waiting for them.
    if (::pipe2(why, O_CLOEXEC) != 0) {
        return "no pipe";
    }
    // Text still in the buffer at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(why[0]);
        std::string reason = enterSmallDisk(folder, bytes);
        if (reason.empty()) {
            reason = body(folder);
        }
        // _exit skips the flushing of stdio, so it is done by hand. _exit is used so that the
        // child does not return into the test runner and run the remaining tests a second time.
        std::fflush(stdout);
        if (!reason.empty()) {
            [[maybe_unused]] ssize_t n = ::write(why[1], reason.data(), reason.size());
            ::_exit(Unavailable);
        }
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(why[1]);
    std::string reason;
    char chunk[256];
    ssize_t n;
    // Runs until the child's write end closes, that is, until the child ends. Reading comes before
    // waitpid because a reason longer than the pipe's buffer would otherwise leave both processes
    // waiting for each other.
    while ((n = ::read(why[0], chunk, sizeof chunk)) > 0) {
        reason.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(why[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::rmdir(folder.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == Unavailable) {
        return reason.empty() ? "no small disk" : reason;
    }
    // A child that crashed gives an empty reason and false here, so the test fails instead of
    // being skipped.
    childPassed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {};
}

std::size_t freePagesUnder(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        return 0;
    }
    // f_bavail counts units of f_frsize, so the product is in bytes before it is turned into pages
    // of PageSize.
    return static_cast<std::size_t>(info.f_bavail) * info.f_frsize / PageSize;
}

void fillDisk(const std::string& folder, std::size_t freePages) {
    const std::string path = folder + "/filler";
    // Appending lets a second call work on an existing filler: it first grows to take what is
    // left, then is cut back to the new number of free pages.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string page(PageSize, 'f');
    while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
    }
    // A short last write leaves a part page; it is a page all the same.
    off_t size = ::lseek(fd, 0, SEEK_END);
    // Rounds up to whole pages: 5000 becomes (5000 + 4095) / 4096 = 2 pages, or 8192. Cutting
    // whole pages off an unrounded size would free the wrong number.
    size = (size + static_cast<off_t>(PageSize) - 1) / static_cast<off_t>(PageSize) *
           static_cast<off_t>(PageSize);
    ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(freePages * PageSize)), 0);
    ::close(fd);
    // Confirms that the cut really freed that many pages, since the tests' expectations depend on
    // the exact number. A failed ASSERT leaves just this function; the caller carries on with the
    // failure recorded.
    ASSERT_EQ(freePagesUnder(folder), freePages);
}

void emptyFiller(const std::string& folder) {
    ::unlink((folder + "/filler").c_str());
}

std::string readFile(const std::string& path) {
    std::string contents;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A text no test writes, so that a file that cannot be opened differs from an empty one,
        // which gives "".
        return "(no file)";
    }
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
        contents.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

void writeFile(const std::string& path, const std::string& contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting lets tests compare with a fixed list. A folder that
    // cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

Ran runProgram(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment,
               std::chrono::milliseconds bound) {
    // Standard error goes to a file and not a pipe, so a program that writes a lot cannot block on
    // a full pipe while reap waits for it.
    char errTemplate[] = "/tmp/kavex-small-disk-stderr-XXXXXX";
    const int errFd = ::mkostemp(errTemplate, O_CLOEXEC);
    Ran ran;
    const pid_t pid = spawn(arguments, environment, -1, errFd);
    if (pid > 0) {
        ran.status = reap(pid, Clock::now() + bound);
    }
    ::close(errFd);
    ran.standardError = readFile(errTemplate);
    ::unlink(errTemplate);
    return ran;
}

Running::Running(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment,
                 const std::string& errorFile) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    const int errFd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = spawn(arguments, environment, out[1], errFd);
    ::close(out[1]);
    ::close(errFd);
    out_ = out[0];
}

// Asks the program to end and gives it 5 seconds, after which reap kills it and the test is marked
// as failed. A program that dies of the SIGTERM itself counts as ended, since reap then gives 143.
Running::~Running() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (reap(pid_, Clock::now() + std::chrono::seconds(5)) < 0) {
            ADD_FAILURE() << "did not end on SIGTERM";
        }
    }
    if (out_ >= 0) {
        ::close(out_);
    }
}

std::string Running::readLine(std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (buffered_.find('\n') == std::string::npos) {
        // Worked out anew in each round, so the bound covers the whole line and not each piece of
        // it. On a timeout or end of output, a partial line stays in buffered_ for a later call.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        char chunk[256];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) {
            return {};
        }
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = buffered_.find('\n');
    std::string line = buffered_.substr(0, end);
    // Takes the newline away too: "ab\ncd" gives "ab" and leaves "cd" for the next call.
    buffered_.erase(0, end + 1);
    return line;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    // The condition is tried before the clock, so it is checked at least once even with a bound of
    // zero.
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace kavex::test
