// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Replacing a file on a disk without room for it leaves the old file as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/ReplaceFile.h"
#include "tests/disk/SmallDisk.h"

namespace kavex::test {
namespace {

// Checks replaceFile from two sides. The parameterised test runs in a child process on a tiny
// tmpfs, where a filler file leaves a chosen number of pages, and expects either the whole new
// file or the untouched old one. The plain tests use an ordinary temporary folder and look at
// permissions, symbolic links, the umask and error reporting. These contents serve as the old file
// in both groups.
const std::string OldContents = "[General]\ndonated=true\nrun=41\n";

struct FullDiskCase {
    const char* name;
    std::size_t freePages;
    std::size_t newSize;
    // Whether the new contents fit in the free pages alone. The page held by the old file does not
    // count as room, because the old file has to survive a failure.
    bool fits;
};

// GoogleTest finds this by its name and signature, and prints the case's text in place of the
// struct's raw bytes.
void PrintTo(const FullDiskCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplaceFileOnASmallDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(ReplaceFileOnASmallDisk, GivesTheNewFileWholeOrKeepsTheOldOneByteForByte) {
    const FullDiskCase c = GetParam();
    bool passed = false;
    const std::string why = onSmallDisk(
        64 * 1024,
        [&](const std::string& disk) {
            const std::string path = disk + "/file";
            writeFile(path, OldContents);
            // Filling comes after the old file is written, so that the old file already holds its
            // page and freePages counts what is left for the new one.
            fillDisk(disk, c.freePages);
            const std::string contents(c.newSize, 'n');
            const ReplaceResult result = replaceFile(path, contents);
            EXPECT_EQ(static_cast<bool>(result), c.fits) << result.message();
            if (c.fits) {
                EXPECT_EQ(readFile(path), contents);
            } else {
                EXPECT_EQ(result.error, ENOSPC) << result.message();
                EXPECT_EQ(readFile(path), OldContents);
                EXPECT_FALSE(result.message().empty());
            }
            // No temporary is left behind either way.
            EXPECT_EQ(namesIn(disk), (std::vector<std::string>{"file", "filler"}));
            // With room again the same replace goes through.
            emptyFiller(disk);
            EXPECT_TRUE(replaceFile(path, contents)) << "with room";
            EXPECT_EQ(readFile(path), contents);
            return std::string();
        },
        passed);
    if (!why.empty()) {
        GTEST_SKIP() << "no small disk to fill: " << why;
    }
    // The assertions in the body fail in the child's copy of the test, which this process cannot
    // see. Without this check such a failure would go unnoticed here.
    EXPECT_TRUE(passed);
}

// An empty file needs no data page, so it fits even on a full disk. Two pages are 8192 bytes
// against 4096 free, so that case must fail partway through rather than at the first byte.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceFileOnASmallDisk,
                         testing::Values(FullDiskCase{"no page free, a small file", 0, 100, false},
                                         FullDiskCase{"no page free, an empty file", 0, 0, true},
                                         FullDiskCase{"one page free, a small file", 1, 100, true},
                                         FullDiskCase{"one page free, a file of two pages", 1,
                                                      2 * PageSize, false}),
                         [](const testing::TestParamInfo<FullDiskCase>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p) {
                                 // GoogleTest accepts no spaces or commas in a case name, so "no
                                 // page free, a small file" becomes "nopagefreeasmallfile". Names
                                 // must still differ once stripped.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

class ReplaceFileInATemporaryFolder : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/kavex-replace-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        // The folder is expected to be flat: unlink does not remove folders, and rmdir needs an
        // empty one.
        for (const std::string& name : namesIn(folder_)) {
            ::unlink((folder_ + "/" + name).c_str());
        }
        ::rmdir(folder_.c_str());
    }
    std::string folder_;
};

TEST_F(ReplaceFileInATemporaryFolder, KeepsThePermissionsAndFollowsALink) {
    const std::string path = folder_ + "/file";
    writeFile(path, OldContents);
    // writeFile creates files with at most 0600, so finding 0640 later shows that the old file's
    // mode was carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = folder_ + "/link";
    ASSERT_EQ(::symlink("file", link.c_str()), 0);

    ASSERT_TRUE(replaceFile(link, "new"));
    EXPECT_EQ(readFile(path), "new");
    struct stat info {};
    // lstat looks at the link itself. Had the replacement been renamed over the link, a regular
    // file would be found here.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"file", "link"}));
}

TEST_F(ReplaceFileInATemporaryFolder, ANewFileTakesTheUmask) {
    // A new file starts from 0666, and 0666 without the bits of 027 is 0640. The umask belongs to
    // the whole process, so it is put back before an assertion can leave the test.
    const mode_t mask = ::umask(027);
    const ReplaceResult result = replaceFile(folder_ + "/new", "x");
    ::umask(mask);
    ASSERT_TRUE(result);
    struct stat info {};
    ASSERT_EQ(::stat((folder_ + "/new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ReplaceFileInATemporaryFolder, AFolderThatIsNotThereIsReported) {
    const ReplaceResult result = replaceFile(folder_ + "/missing/file", "x");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, ENOENT);
    EXPECT_EQ(result.message(), std::string("create a temporary file: ") + std::strerror(ENOENT));
}

}  // namespace
}  // namespace kavex::test
