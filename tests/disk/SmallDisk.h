// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kavex::test {

// A small tmpfs that only a child process sees: the child enters a mount namespace of its own
// (as root, or as a user where user namespaces are allowed), mounts the tmpfs on a fresh folder
// and runs body there with the test's assertions. body gives "", or why it cannot test there.
// Gives "" when the child ran body through, or why no such disk could be had or body could not
// test (the test then skips).
std::string onSmallDisk(std::size_t bytes,
                        const std::function<std::string(const std::string&)>& body,
                        bool& childPassed);

constexpr std::size_t PageSize = 4096;

// Fills the disk under folder with a file of its own until exactly freePages pages are left.
void fillDisk(const std::string& folder, std::size_t freePages);
void emptyFiller(const std::string& folder);
std::size_t freePagesUnder(const std::string& folder);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
// The names in a folder, . and .. left out.
std::vector<std::string> namesIn(const std::string& folder);

// A program run to its end within bound: its exit status (-1 when it did not end) and its
// standard error.
struct Ran {
    int status = -1;
    std::string standardError;
};
Ran runProgram(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment,
               std::chrono::milliseconds bound);

// A program left running: standard output on a pipe, standard error in a file.
class Running {
public:
    Running(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, const std::string& errorFile);
    ~Running();
    // The next line on standard output, or "" after bound.
    std::string readLine(std::chrono::milliseconds bound);
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// Polls until condition holds, for bound at most.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

}  // namespace kavex::test
