// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <cstdint>

#include "service/TunerStatus.h"

namespace kavex {

// The loopback exchange with the Kavex2 service: a new connection per exchange, closed at its end.
// Failures change nothing but the record's received bytes; every wait is bounded so that a
// stalled service cannot hold the main thread for longer than exchangeBound. Whether the last
// exchange got through is kept, so the panel can say when nobody answers.
class ServiceLink {
public:
    // The whole exchange (connect, sends, receive) ends within this time.
    static constexpr std::chrono::milliseconds exchangeBound{100};
    // A live service answers on loopback in under a millisecond, yet on a busy machine about one
    // exchange in a thousand takes over 5 ms; this leaves room for that. A slower exchange means
    // a service in trouble: repeating it every second would cost the main thread that long each
    // time, whether it then fails or not.
    static constexpr std::chrono::milliseconds slowExchange{10};

    // slowAfter: how long an exchange may take before the panel holds off; a slower peer
    // by nature (a test's, on a loaded machine) may be given more.
    explicit ServiceLink(std::uint16_t port = ServicePort,
                         std::chrono::milliseconds slowAfter = slowExchange)
        : port_(port), slowAfter_(slowAfter) {}

    void readStatus();
    void sendFrame(bool landscape, const CGRect& frame);

    // The last exchange was whole: a full 308-byte reply, or the whole frame message sent. False
    // before the first exchange.
    bool lastExchangeSucceeded() const { return lastSucceeded_; }
    // The last exchange ended because its bound ran out, not because the peer refused or closed.
    bool lastExchangeHitBound() const { return lastHitBound_; }
    // The last exchange failed or took longer than slowExchange: the time to hold off. False
    // before the first exchange.
    bool lastExchangeFailedOrSlow() const { return lastFailedOrSlow_; }

    TunerStatus status = TunerStatus::initial();

private:
    // A connected socket that has sent the command byte, or -1 when no socket could be created.
    // The caller closes it. moreFollows holds the byte back until the caller's next send.
    int connectService(std::uint8_t command, bool moreFollows = false);
    void finish(bool succeeded);

    std::uint16_t port_;
    std::chrono::milliseconds slowAfter_;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point deadline_{};
    bool lastSucceeded_ = false;
    bool lastFailedOrSlow_ = false;
    bool lastHitBound_ = false;
    bool commandSent_ = false;
};

}  // namespace kavex
