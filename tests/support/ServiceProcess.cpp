// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/ServiceProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cstring>

#include "tests/support/Loopback.h"

namespace kavex::test {

namespace {

// Milliseconds. connectTo divides this by 1000 to get whole seconds, so it must stay at 1000 or
// more: a socket timeout of zero means waiting without limit.
constexpr int boundMs = 5000;

}  // namespace

ServiceProcess::ServiceProcess(QStringList arguments, QProcessEnvironment environment,
                               std::function<void()> childSetup) {
    process_.setProcessEnvironment(environment);
    if (childSetup) {
        process_.setChildProcessModifier(childSetup);
    }
    // With a file instead of a pipe, standardError() can read the whole log again at each call
    // without consuming anything.
    process_.setStandardErrorFile(logDir_.filePath(QStringLiteral("stderr")));
    // The defaults are added only when the flag is missing as an argument of its own. A joined
    // form such as "--port=5" does not count as present, and the default would be added behind it.
    if (!arguments.contains(QStringLiteral("--port"))) {
        arguments << QStringLiteral("--port") << QStringLiteral("0");
    }
    if (!arguments.contains(QStringLiteral("--state-dir"))) {
        arguments << QStringLiteral("--state-dir") << stateDir_.path();
    }
    process_.start(QStringLiteral(KAVEX_SERVICE_BINARY), arguments);
    const QByteArray prefix = "kavex2-service listening on 127.0.0.1:";
    QDeadlineTimer deadline(boundMs);
    // A wake-up may bring only part of the line, so the loop goes on until a newline is in the
    // buffer, the process has ended or the time is up.
    while (!process_.canReadLine() && process_.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    const QByteArray line = process_.readLine();
    // The newline is required because the loop may have run out with half a line.
    // "...127.0.0.1:4312\n" gives port 4312, while a cut "...127.0.0.1:43" leaves port_ at 0,
    // which started() reports as false.
    if (line.startsWith(prefix) && line.endsWith('\n')) {
        port_ = static_cast<std::uint16_t>(line.mid(prefix.size()).trimmed().toUInt());
    }
}

ServiceProcess::~ServiceProcess() {
    // Waiting here lets the service end before the log and state folders go: they are declared
    // ahead of process_, so they are removed after it.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(boundMs);
    }
}

QString ServiceProcess::standardError() const {
    QFile file(logDir_.filePath(QStringLiteral("stderr")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ServiceProcess::waitForStandardError(const QString& text) const {
    QDeadlineTimer deadline(boundMs);
    // The text is looked for before the deadline, so output written during the last sleep still
    // counts.
    while (!standardError().contains(text)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

bool ServiceProcess::stop() {
    process_.terminate();
    // waitForFinished is false for a process that has already finished, so a second stop() returns
    // false. The exit status is tested before the code because the code means nothing after a
    // crash, and dying of the signal itself counts as one.
    return process_.waitForFinished(boundMs) && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
}

// Returns a connected descriptor that the caller must close, or -1.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // 5000 ms become 5 s. The bounds are set before connect because on Linux the send timeout
    // limits the connection attempt too.
    timeval bound{boundMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const void* data, std::size_t size) {
    // Without MSG_NOSIGNAL, writing to a connection the service has closed would raise SIGPIPE and
    // end the test program. A partial send counts as failure and is not continued.
    return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

std::string receiveAll(int fd) {
    std::string bytes;
    char buffer[1000];
    ssize_t count;
    // Each read asks only for the room left: after 308 bytes, at most 692. A close, an error and a
    // timeout all end the loop alike, so the caller has to judge by the length.
    while (bytes.size() < sizeof buffer &&
           (count = ::recv(fd, buffer, sizeof buffer - bytes.size(), 0)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

bool closedByService(int fd) {
    char byte;
    // Zero is an orderly close; a timeout or a reset gives -1, and pending data gives 1.
    return ::recv(fd, &byte, 1, 0) == 0;
}

bool queryStatus(std::uint16_t port, TunerStatus& status) {
    const int fd = connectTo(port);
    if (fd < 0) {
        return false;
    }
    const std::uint8_t command = CommandQueryStatus;
    std::string reply;
    if (sendAll(fd, &command, 1)) {
        reply = receiveAll(fd);
    }
    ::close(fd);
    // A reply that is too short or too long is refused whole, leaving the caller's status
    // untouched.
    if (reply.size() != sizeof status) {
        return false;
    }
    std::memcpy(&status, reply.data(), sizeof status);
    return true;
}

void sendFrame(std::uint16_t port, bool landscape, const CGRect& frame) {
    const int fd = connectTo(port);
    if (fd < 0) {
        return;
    }
    // The command byte is followed by the rectangle's bytes as they lie in memory, which must fit
    // in the remaining 16.
    std::uint8_t message[17] = {landscape ? CommandSetLandscapeFrame : CommandSetPortraitFrame};
    std::memcpy(message + 1, &frame, sizeof frame);
    sendAll(fd, message, sizeof message);
    ::close(fd);
}

bool waitForStatus(std::uint16_t port, const std::function<bool(const TunerStatus&)>& condition) {
    QDeadlineTimer deadline(boundMs);
    TunerStatus status;
    while (!deadline.hasExpired()) {
        // The condition sees only a status that was just read; a failed query counts as "not yet"
        // and is tried again.
        if (queryStatus(port, status) && condition(status)) {
            return true;
        }
        QThread::msleep(10);
    }
    return false;
}

}  // namespace kavex::test
