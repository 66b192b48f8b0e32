// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>

class QSocketNotifier;
class QTimer;

namespace kavex2 {

class ServiceState;

// The loopback listener: one exchange per connection, a status reply or a new frame. Every
// socket is non-blocking and every peer gets a bounded time, so no peer holds the others up.
class StatusServer : public QObject {
    Q_OBJECT

public:
    // Time a peer has to send its whole command before the connection is dropped.
    static constexpr std::chrono::milliseconds peerBound{1500};
    // Bursts of frame commits open connections faster than a short queue drains.
    static constexpr int listenBacklog = 4096;
    // Open peers at most; past it the oldest idle one makes room, so a flood of idle
    // connections cannot use up the descriptors.
    static constexpr std::size_t maxPeers = 256;
    // Accepts in one turn of the event loop, so that peers already open are served too.
    static constexpr int acceptBatch = 64;

    explicit StatusServer(ServiceState& state, QObject* parent = nullptr);
    ~StatusServer() override;

    // False with errorString() set when 127.0.0.1:port cannot be had; port 0 picks a free one.
    bool listen(std::uint16_t port);
    std::uint16_t port() const { return port_; }
    QString errorString() const { return error_; }

signals:
    // A frame command changed the state.
    void frameChanged();

private:
    struct Peer;

    void acceptPending();
    void readPeer(int fd);
    // True when the peer's exchange is complete (or hopeless) and it can be closed.
    bool serve(Peer& peer);
    void dropStalled();
    void closePeer(int fd, const char* why);
    void evictOldest();
    // Out of descriptors: the spare one is given up for a moment to take the connection off the
    // queue, which closes it.
    bool shedWithSpare();

    ServiceState& state_;
    int listenFd_ = -1;
    int spareFd_ = -1;
    std::uint64_t accepted_ = 0;
    std::uint16_t port_ = 0;
    QString error_;
    QSocketNotifier* acceptNotifier_ = nullptr;
    std::unordered_map<int, std::unique_ptr<Peer>> peers_;
    QTimer* sweep_ = nullptr;
    // Pauses accepting when no descriptor can be had, instead of waking on the queue again and
    // again.
    QTimer* resume_ = nullptr;
};

}  // namespace kavex2
