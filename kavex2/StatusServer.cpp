// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/StatusServer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kavex2/LogCategories.h"
#include "kavex2/ServiceState.h"
#include "platform/Geometry.h"

namespace kavex2 {

namespace {

// Listens on a loopback TCP port and serves one command per connection: it sends back the status
// record as raw bytes, or stores the frame it receives and emits frameChanged. acceptPending tries
// serve at once on each new connection. One whose command is still incomplete becomes a Peer in
// peers_, and its own notifier leads back to serve through readPeer. The sockets do not block, so
// a slow peer does not hold up the event loop. Waiting peers are limited in number and in time, by
// evictOldest and dropStalled.
constexpr std::size_t frameMessageSize = sizeof(CGRect);

std::string statusText(const TunerStatus& status) {
    return "on=" + std::to_string(status.on) + " split=" + std::to_string(status.split) +
           " trace=" + std::to_string(status.trace) + " video=" + std::to_string(status.video) +
           " mirror=" + std::to_string(status.mirror) +
           " autoSwitch=" + std::to_string(status.autoSwitch) +
           " flip=" + std::to_string(status.flip) +
           " orientationPolicy=" + std::to_string(status.orientationPolicy) +
           " portraitFrame=" + kavex::rectText(status.portraitFrame) +
           " landscapeFrame=" + kavex::rectText(status.landscapeFrame);
}

}  // namespace

// A connection whose command has not fully arrived. It does not close its descriptor when
// destroyed: whoever drops the record has to close fd as well.
struct StatusServer::Peer {
    int fd;
    std::uint64_t order;
    // Set once when the connection is accepted and not moved by later bytes, so sending slowly
    // does not buy more time.
    std::chrono::steady_clock::time_point deadline;
    std::unique_ptr<QSocketNotifier> notifier;
    unsigned char bytes[1 + frameMessageSize]{};
    std::size_t received = 0;
};

StatusServer::StatusServer(ServiceState& state, QObject* parent) : QObject(parent), state_(state) {
    sweep_ = new QTimer(this);
    // With a check every quarter of the bound, a stalled peer is closed between one and about one
    // and a quarter times peerBound after it connected.
    sweep_->setInterval(peerBound / 4);
    connect(sweep_, &QTimer::timeout, this, &StatusServer::dropStalled);
    resume_ = new QTimer(this);
    // One shot per pause: if accepting fails again, acceptPending turns the notifier off and
    // starts this timer anew.
    resume_->setSingleShot(true);
    resume_->setInterval(50);
    connect(resume_, &QTimer::timeout, this, [this] {
        acceptNotifier_->setEnabled(true);
        acceptPending();
    });
}

StatusServer::~StatusServer() {
    for (auto& [fd, peer] : peers_) {
        // The notifier goes before its descriptor is closed, so that it never watches a closed
        // number or one reused for something else.
        peer->notifier.reset();
        ::close(fd);
    }
    delete acceptNotifier_;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    if (spareFd_ >= 0) {
        ::close(spareFd_);
    }
}

bool StatusServer::listen(std::uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Lets a restarted service bind its port while old connections on it are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, listenBacklog) != 0) {
        // Read before close(), which may change errno.
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // Asks for the port really bound: with port 0 the kernel picks a free one, and port_ learns it
    // here.
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Held in reserve for shedWithSpare, which gives it up to take a connection when the process
    // has run out of descriptors.
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    acceptNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, &StatusServer::acceptPending);
    return true;
}

void StatusServer::acceptPending() {
    // The batch limit gives other events a turn during a flood of connections. Those still queued
    // keep the socket readable, so the notifier fires again for them.
    for (int turn = 0; turn < acceptBatch; ++turn) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // A signal, or a client that gave up while queued, says nothing about the next
            // connection, so the loop goes on and only a turn is spent.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            if (errno == EMFILE || errno == ENFILE) {
                // Below the cap the limit is lower still: an idle peer makes room for the new
                // one, and with none open the spare descriptor takes the connection off.
                if (!peers_.empty()) {
                    evictOldest();
                    continue;
                }
                if (shedWithSpare()) {
                    continue;
                }
            }
            // Nothing to be done about it now: wait a moment rather than spin.
            qCDebug(serverLog, "kavex2-service: accept: %s, pausing", std::strerror(errno));
            // The waiting connection keeps the socket readable, so an enabled notifier would fire
            // again at once.
            acceptNotifier_->setEnabled(false);
            resume_->start();
            return;
        }
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        peer->order = accepted_++;
        peer->deadline = std::chrono::steady_clock::now() + peerBound;
        // The command usually arrives with the connection: serve it without a notifier.
        if (serve(*peer)) {
            ::close(fd);
            continue;
        }
        // Room is made before the new peer is added, so it cannot be the one pushed out.
        // Connections served at once above never count towards the cap.
        if (peers_.size() >= maxPeers) {
            evictOldest();
        }
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->notifier.get(), &QSocketNotifier::activated, this,
                [this, fd] { readPeer(fd); });
        peers_.emplace(fd, std::move(peer));
        // The sweep runs only while peers may be waiting: it starts with the first one, and
        // dropStalled stops it once none is left.
        if (!sweep_->isActive()) {
            sweep_->start();
        }
    }
}

// Closes the spare descriptor, accepts one connection in its place and closes that too, so the
// client sees an end instead of hanging in the queue. True only if a connection was taken off and
// the spare is held again; otherwise the caller pauses.
bool StatusServer::shedWithSpare() {
    if (spareFd_ < 0) {
        spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (spareFd_ < 0) {
            return false;
        }
    }
    ::close(spareFd_);
    spareFd_ = -1;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        qCDebug(serverLog, "kavex2-service: no descriptors left, a connection closed");
    }
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0 && spareFd_ >= 0;
}

// A peer that has sent nothing goes before one in the middle of a frame; the oldest first.
void StatusServer::evictOldest() {
    const Peer* oldest = nullptr;
    for (const auto& [fd, peer] : peers_) {
        // Comparing the two tests as numbers puts a silent peer ahead of one with bytes, and the
        // accept order decides between equals. With peers 1 (5 bytes), 2 (none) and 3 (none), peer
        // 2 goes.
        if (!oldest || (peer->received == 0) > (oldest->received == 0) ||
            ((peer->received == 0) == (oldest->received == 0) && peer->order < oldest->order)) {
            oldest = peer.get();
        }
    }
    if (oldest) {
        closePeer(oldest->fd, "pushed out by a newer connection");
    }
}

void StatusServer::readPeer(int fd) {
    auto it = peers_.find(fd);
    if (it != peers_.end() && serve(*it->second)) {
        closePeer(fd, nullptr);
    }
}

// Reads as far as the socket allows and carries out the command once it is whole. True means that
// the connection is finished, whether served, refused or broken, and the caller must close it;
// false means that more bytes are awaited and the peer must be kept.
bool StatusServer::serve(Peer& peer) {
    for (;;) {
        // The first byte is read alone because it decides the length: a status query ends there, a
        // frame command needs the 16 bytes of its rectangle too. If 5 of those have come, received
        // is 6 and the next recv asks for 11.
        const std::size_t wanted = peer.received == 0 || peer.bytes[0] == kavex::CommandQueryStatus
                                       ? 1
                                       : sizeof peer.bytes;
        if (peer.received >= wanted) {
            break;
        }
        const ssize_t count =
            ::recv(peer.fd, peer.bytes + peer.received, wanted - peer.received, 0);
        if (count > 0) {
            peer.received += static_cast<std::size_t>(count);
            // Tested as soon as the first byte is in, so an unknown command does not wait for a
            // frame that may never come.
            if (peer.received == 1 && peer.bytes[0] != kavex::CommandQueryStatus &&
                peer.bytes[0] != kavex::CommandSetLandscapeFrame &&
                peer.bytes[0] != kavex::CommandSetPortraitFrame) {
                qCDebug(serverLog, "kavex2-service: unknown command byte %d, closing",
                        peer.bytes[0]);
                return true;
            }
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Reached when the client closed early, with a count of 0, and on any other receive error.
        qCDebug(serverLog, "kavex2-service: peer closed after %zu of its bytes", peer.received);
        return true;
    }

    if (peer.bytes[0] == kavex::CommandQueryStatus) {
        const TunerStatus& status = state_.status();
        // A fresh socket's send buffer always takes 308 bytes: one send, whole.
        const ssize_t sent = ::send(peer.fd, &status, sizeof status, MSG_NOSIGNAL);
        qCDebug(serverLog, "kavex2-service: status (%zd bytes sent) %s", sent,
                statusText(status).c_str());
        return true;
    }
    const bool landscape = peer.bytes[0] == kavex::CommandSetLandscapeFrame;
    CGRect frame;
    // Copied rather than cast, since the frame starts at offset 1, where floats are not aligned.
    std::memcpy(&frame, peer.bytes + 1, sizeof frame);
    state_.setFrame(landscape, frame);
    qCDebug(serverLog, "kavex2-service: %s frame %s", landscape ? "landscape" : "portrait",
            kavex::rectText(frame).c_str());
    emit frameChanged();
    return true;
}

void StatusServer::dropStalled() {
    const auto now = std::chrono::steady_clock::now();
    // Collected first, because closePeer erases from peers_ and would upset the loop over it.
    std::vector<int> stalled;
    for (const auto& [fd, peer] : peers_) {
        if (peer->deadline <= now) {
            stalled.push_back(fd);
        }
    }
    for (int fd : stalled) {
        closePeer(fd, "stalled");
    }
    if (peers_.empty()) {
        sweep_->stop();
    }
}

void StatusServer::closePeer(int fd, const char* why) {
    // Looked up again, so a descriptor that is no longer in peers_ is left alone rather than
    // closed a second time.
    auto it = peers_.find(fd);
    if (it == peers_.end()) {
        return;
    }
    if (why) {
        qCDebug(serverLog, "kavex2-service: peer %s after %zu bytes, closing", why,
                it->second->received);
    }
    // Called from the notifier's own signal: disable it now, delete it later.
    std::unique_ptr<QSocketNotifier> notifier = std::move(it->second->notifier);
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
    // Frees the Peer, its bytes included. fd was passed by value, so it is still good for the
    // close that follows.
    peers_.erase(it);
    ::close(fd);
}

}  // namespace kavex2
