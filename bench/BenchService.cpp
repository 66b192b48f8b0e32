#include "BenchService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/Loopback.h"

namespace kavex::bench {

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

// Reads up to size bytes, stopping early only at the end of the stream or an error.
std::size_t readFully(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

BenchService::BenchService(std::vector<TunerStatus> replies) : replies_(std::move(replies)) {
    for (std::size_t i = 0; i < portCount; ++i) {
        listeners_[i] = test::loopbackListener(ports_[i], SOMAXCONN);
        check(listeners_[i] >= 0, "a loopback listener");
    }
    check(::pipe2(stopPipe_, O_CLOEXEC) == 0, "pipe2");
    thread_ = std::thread([this] { run(); });
}

BenchService::~BenchService() {
    ::close(stopPipe_[1]);
    thread_.join();
    ::close(stopPipe_[0]);
    for (int fd : listeners_) {
        ::close(fd);
    }
}

bool BenchService::waitServed(std::uint64_t count) const {
    // Spinning: a sleeping waiter would add its own wake-up to every exchange measured.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (unsigned spins = 0; served() < count; ++spins) {
        if (spins % 1024 == 0 && std::chrono::steady_clock::now() > deadline) {
            return false;
        }
    }
    return true;
}

void BenchService::run() {
    std::array<pollfd, portCount + 1> entries{};
    for (std::size_t i = 0; i < portCount; ++i) {
        entries[i] = {listeners_[i], POLLIN, 0};
    }
    entries[portCount] = {stopPipe_[0], POLLIN, 0};
    for (;;) {
        if (::poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries[portCount].revents != 0) {
            return;
        }
        for (std::size_t i = 0; i < portCount; ++i) {
            if (entries[i].revents == 0) {
                continue;
            }
            int fd = ::accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                serve(fd, i);
            }
        }
    }
}

void BenchService::serve(int fd, std::size_t port) {
    // A client that stalls cannot hold the service.
    timeval patience{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::uint8_t command = 0xFF;
    if (readFully(fd, &command, 1) == 1) {
        if (command == CommandQueryStatus) {
            const TunerStatus& reply = replies_[queries_[port]++ % replies_.size()];
            [[maybe_unused]] ssize_t n = ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL);
        } else {
            CGRect frame;
            readFully(fd, &frame, sizeof frame);
        }
        // The client closes first; resetting after its close leaves no TIME_WAIT on either
        // side. Tens of thousands of those per run slow down every later connect.
        std::uint8_t rest;
        readFully(fd, &rest, 1);
    }
    linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
    served_.fetch_add(1, std::memory_order_acq_rel);
}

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
            whole = readFully(fd, &record, sizeof record) == sizeof record;
        }
    }
    ::close(fd);
    return whole;
}

bool bareFrameExchange(std::uint16_t port, bool landscape, const CGRect& frame) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = test::loopbackAddress(port);
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::uint8_t command = landscape ? CommandSetLandscapeFrame : CommandSetPortraitFrame;
        sent = ::write(fd, &command, 1) == 1 && ::write(fd, &frame, sizeof frame) == sizeof frame;
    }
    ::close(fd);
    return sent;
}

namespace {

// This process's environment with each NAME=value of overrides in place of NAME; null-terminated,
// pointing into environ and into overrides.
std::vector<char*> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const std::string& o : overrides) {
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
    if (spawned != 0) {
        ::close(output[0]);
        return child;
    }
    child.pid = pid;
    child.output = output[0];
    return child;
}

}  // namespace kavex::bench
