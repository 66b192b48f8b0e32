// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/SystemOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace kavex::qt {

bool isPanelPrivate(std::string_view entry) {
    // The engine's switches (the panel turns its sandbox off as root) and the panel's settings.
    return entry.starts_with("QTWEBENGINE") || entry.starts_with("KAVEX_");
}

std::vector<std::string> openerEnvironment(const char* const* environment) {
    std::vector<std::string> kept;
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        if (!isPanelPrivate(*entry)) {
            kept.emplace_back(*entry);
        }
    }
    return kept;
}

bool openWithSystem(const std::string& address) {
    const std::vector<std::string> kept = openerEnvironment(environ);
    std::vector<char*> envp;
    envp.reserve(kept.size() + 1);
    for (const std::string& entry : kept) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    // A shell that starts the opener in the background and ends at once: the opener is nobody's
    // child, and the panel waits only for the shell. The address is an argument, never code.
    const char* argv[] = {"sh", "-c", "xdg-open \"$1\" &", "sh", address.c_str(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // Only standard input, output and error go with it.
    bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    // Its own session: a signal to the panel's process group never reaches it.
    ready = ready && posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
    pid_t shell = -1;
    const bool started = ready && posix_spawn(&shell, "/bin/sh", &actions, &attributes,
                                              const_cast<char* const*>(argv), envp.data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
        return false;
    }
    int status = 0;
    while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kavex::qt
