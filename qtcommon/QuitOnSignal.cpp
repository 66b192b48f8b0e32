// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qtcommon/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace kavex::qtcommon {

namespace {

// Global because a signal handler gets only the signal's number: it writes to end 1, and the
// notifier reads end 0.
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe, handled on the event loop.
void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

QuitOnSignal::QuitOnSignal(std::initializer_list<int> numbers, QObject* parent) : QObject(parent) {
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the draining loop below
    // ends once the pipe is empty. On failure no handler is installed, so the signals keep the
    // action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Comes last, so that no signal reaches the handler before the pipe and its reader exist.
    for (const int number : numbers) {
        ::sigaction(number, &action, nullptr);
        signals_.push_back(number);
    }
}

QuitOnSignal::~QuitOnSignal() {
    for (const int number : signals_) {
        std::signal(number, SIG_DFL);
    }
}

}  // namespace kavex::qtcommon
