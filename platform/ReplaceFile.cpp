// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kavex {

namespace {

// The file a symbolic link at path names; path itself otherwise, or when the link leads nowhere.
std::string target(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Six letters that no other writer is likely to pick at the same moment.
std::string temporarySuffix() {
    static std::atomic<unsigned> counter{0};
    std::uint64_t seed =
        static_cast<std::uint64_t>(::getpid()) << 32 ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        counter.fetch_add(1) * 0x9e3779b97f4a7c15ull;
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        suffix.push_back(letters[(seed >> 33) % (sizeof letters - 1)]);
    }
    return suffix;
}

bool writeAll(int fd, std::string_view contents) {
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A write that moves nothing would loop for ever; call it what it is.
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ReplaceResult::message() const {
    if (error == 0) {
        return {};
    }
    return std::string(step) + ": " + std::strerror(error);
}

ReplaceResult replaceFile(const std::string& path, std::string_view contents,
                          Permissions permissions) {
    const bool ownerOnly = permissions == Permissions::OwnerOnly;
    const std::string finalPath = target(path);
    std::string name;
    int fd = -1;
    // Created with 0666 so that the umask applies as it would to a new file.
    const mode_t createMode = ownerOnly ? 0600 : 0666;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        name = finalPath + "." + temporarySuffix();
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return {errno, "create a temporary file"};
    }
    const auto fail = [&](const char* step, bool stillOpen) {
        const int error = errno;
        if (stillOpen) {
            ::close(fd);
        }
        ::unlink(name.c_str());
        return ReplaceResult{error, step};
    };

    struct stat old {};
    if (!ownerOnly && ::stat(finalPath.c_str(), &old) == 0 &&
        ::fchmod(fd, old.st_mode & 07777) != 0) {
        return fail("set permissions", true);
    }
    if (!writeAll(fd, contents)) {
        return fail("write", true);
    }
    // Space that was promised at write time can still be missing when the data goes out.
    if (::fsync(fd) != 0) {
        return fail("sync to disk", true);
    }
    struct stat written {};
    if (::fstat(fd, &written) != 0) {
        return fail("size check", true);
    }
    if (written.st_size != static_cast<off_t>(contents.size())) {
        errno = EIO;
        return fail("size check", true);
    }
    if (::close(fd) != 0) {
        return fail("close", false);
    }
    if (::rename(name.data(), finalPath.c_str()) != 0) {
        return fail("rename", false);
    }
    // The rename is done and the new file is whole; a folder that cannot be synced (some file
    // systems refuse) changes nothing the caller could act on.
    const int folder = ::open(folderOf(finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

}  // namespace kavex
