#pragma once

// A loopback listener on a free port that answers every status query with a fixed record and
// keeps the frames it is sent; for tests that need a service but not the whole reference one.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "service/TunerStatus.h"
#include "tests/support/Loopback.h"

namespace kavex::test {

class StatusPeer {
public:
    explicit StatusPeer(const TunerStatus& reply) : reply_(reply) {
        listener_ = loopbackListener(port_, 64);
        thread_ = std::thread([this] { serve(); });
    }
    ~StatusPeer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    void setReply(const TunerStatus& reply) {
        std::lock_guard guard(lock_);
        reply_ = reply;
    }
    // Each frame command: its command byte and rectangle.
    std::vector<std::pair<std::uint8_t, CGRect>> frames() {
        std::lock_guard guard(lock_);
        return frames_;
    }
    int queries() const { return queries_; }

private:
    void serve() {
        while (!stopping_) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            std::uint8_t command = 0xff;
            if (::recv(fd, &command, 1, MSG_WAITALL) == 1) {
                if (command == CommandQueryStatus) {
                    ++queries_;
                    TunerStatus reply;
                    {
                        std::lock_guard guard(lock_);
                        reply = reply_;
                    }
                    ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL);
                } else {
                    CGRect frame{};
                    if (::recv(fd, &frame, sizeof frame, MSG_WAITALL) == sizeof frame) {
                        std::lock_guard guard(lock_);
                        frames_.emplace_back(command, frame);
                    }
                }
            }
            ::close(fd);
        }
    }

    TunerStatus reply_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> queries_{0};
    std::mutex lock_;
    std::vector<std::pair<std::uint8_t, CGRect>> frames_;
    std::thread thread_;
};

}  // namespace kavex::test
