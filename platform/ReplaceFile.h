// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace kavex {

// What replaceFile did: nothing went wrong, or the step that failed and its errno.
struct ReplaceResult {
    int error = 0;
    const char* step = "";

    explicit operator bool() const { return error == 0; }
    // "<step>: <errno text>", for a log line; empty on success.
    std::string message() const;
};

// Replaces the file at path with contents, whole or not at all: the bytes go to a temporary file
// in the same folder, every write and the size written are checked, the temporary is synced to
// disk and closed, and only then renamed over the old file, whose folder is synced in turn. On
// any failure the temporary goes and the old file stays byte for byte. The new file takes the
// old one's permissions, or 0666 less the umask for a new one; with OwnerOnly it is readable and
// writable by its owner only, whatever the old one allowed, from the moment it exists. A symbolic
// link at path is followed, so that the file it names is replaced, not the link.
enum class Permissions { Inherit, OwnerOnly };
ReplaceResult replaceFile(const std::string& path, std::string_view contents,
                          Permissions permissions = Permissions::Inherit);

}  // namespace kavex
