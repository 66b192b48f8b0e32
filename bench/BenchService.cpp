// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BenchService.h"

#include <cstdlib>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "tests/support/Loopback.h"

namespace kavex::bench {

namespace {

// Reads up to size bytes, stopping early only at the end of the stream or an error.
std::size_t readFully(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t got = 0;
    // A stream may hand over a record in pieces: if 200 of 308 bytes come first, the next read
    // asks for 108 at offset 200.
    while (got < size) {
        ssize_t n = ::read(fd, bytes + got, size - got);
        // A signal that interrupts the read is not a failure, so the read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of stream and errors both leave the count short, which is how the caller notices
        // them.
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

// True only if the whole record arrived. After false, record may be partly overwritten.
bool bareStatusExchange(std::uint16_t port, TunerStatus& record) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = test::loopbackAddress(port);
    bool whole = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::uint8_t command = CommandQueryStatus;
        if (::write(fd, &command, 1) == 1) {
            // The bytes land directly in the struct, so its memory layout has to match what the
            // service sends.
            whole = readFully(fd, &record, sizeof record) == sizeof record;
        }
    }
    ::close(fd);
    return whole;
}

// True means the socket took all 17 bytes, one of command and 16 of frame, not that the service
// has read them.
bool bareFrameExchange(std::uint16_t port, bool landscape, const CGRect& frame) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = test::loopbackAddress(port);
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::uint8_t command = landscape ? CommandSetLandscapeFrame : CommandSetPortraitFrame;
        // The && sends the frame only after its command byte, and a short write counts as failure.
        sent = ::write(fd, &command, 1) == 1 && ::write(fd, &frame, sizeof frame) == sizeof frame;
    }
    ::close(fd);
    return sent;
}

namespace {

// This process's environment with each NAME=value of overrides in place of NAME; null-terminated,
// pointing into environ and into overrides.
std::vector<char*> environmentWith(const std::vector<std::string>& overrides) {
    // The pointers are borrowed: overrides must outlive the result and stay unchanged.
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const std::string& o : overrides) {
            // The compared length takes in the '=', so DISPLAY=:1 compares 8 characters and
            // replaces DISPLAY=:0 but not DISPLAYS=x. Each override needs its '='.
            replaced = replaced || std::strncmp(*entry, o.c_str(), o.find('=') + 1) == 0;
        }
        if (!replaced) {
            environment.push_back(*entry);
        }
    }
    for (const std::string& o : overrides) {
        environment.push_back(const_cast<char*>(o.c_str()));
    }
    environment.push_back(nullptr);
    return environment;
}

}  // namespace

// The first argument must be a path to the program, as posix_spawn does not search PATH. The
// caller also has to wait for the child.
SpawnedChild spawnWithOutput(const std::vector<std::string>& args,
                             const std::vector<std::string>& overrides) {
    std::vector<char*> environment = environmentWith(overrides);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    SpawnedChild child;
    int output[2];
    // The closing null counts in the size, so below 2 means no program was given; no pipe is made
    // then. O_CLOEXEC keeps the pipe's own descriptors out of the child, while the duplicate on
    // standard output stays open.
    if (argv.size() < 2 || ::pipe2(output, O_CLOEXEC) != 0) {
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    // The parent's write end is closed by now; otherwise a reader would never meet the end of the
    // child's output.
    if (spawned != 0) {
        ::close(output[0]);
        return child;
    }
    child.pid = pid;
    child.output = output[0];
    return child;
}

double median(std::vector<double>& values) {
    if (values.empty()) {
        return 0;
    }
    // For an even count this is the upper of the two middle values, not their mean: 4, 1, 3, 2
    // gives index 2, which holds 3. nth_element puts just that one in its sorted place, without a
    // full sort.
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void checkServed(benchmark::State& state, BenchService& service, std::uint64_t first) {
    // first is the count served before the loop: with 1 earlier exchange and 100 iterations, it
    // waits for 201.
    if (!service.waitServed(first + 2 * static_cast<std::uint64_t>(state.iterations()))) {
        state.SkipWithError("the service missed exchanges");
    }
}

std::vector<std::string> availablePlatforms() {
    std::vector<std::string> platforms{"offscreen"};
    // A variable that is set but empty names no display, so it adds no platform.
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
        platforms.emplace_back("xcb");
    }
    if (const char* display = std::getenv("WAYLAND_DISPLAY"); display != nullptr && *display) {
        platforms.emplace_back("wayland");
    }
    return platforms;
}

}  // namespace kavex::bench
