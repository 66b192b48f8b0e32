#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>

#include "service/TunerStatus.h"

namespace kavex {

// The loopback exchange with the Kavex2 service: a new connection per exchange, closed at its end.
// Failures are silent; every wait is bounded so that a stalled service cannot hold the main
// thread for longer than exchangeBound.
class ServiceLink {
public:
    // The whole exchange (connect, sends, receive) ends within this time.
    static constexpr std::chrono::milliseconds exchangeBound{200};

    explicit ServiceLink(std::uint16_t port = ServicePort) : port_(port) {}

    sockaddr_in serviceAddress() const;
    // A connected socket that has sent the command byte, or -1 when no socket could be created.
    // The caller closes it.
    int connectService(std::uint8_t command);
    void readStatus();
    void sendFrame(bool landscape, const CGRect& frame);

    TunerStatus status = TunerStatus::initial();

private:
    std::uint16_t port_;
    std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace kavex
