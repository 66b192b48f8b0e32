// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/StateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

namespace kavex2 {
namespace {

// Checks StateFile against real files in temporary directories. Layouts go through save() and come
// back through load() in another instance, and hand-written files show what survives when a part
// is missing or damaged. Each frame loads or is lost by itself, and a loss is reported on stderr,
// which the tests capture around the call. This layout has fractions and a negative value that a
// float holds exactly.
const Layout someLayout{{10.5f, -20, 300, 200}, {30, 40, 400, 250.25f}};

// Bit for bit, so that NaN equals itself.
bool same(const std::optional<CGRect>& actual, const CGRect& expected) {
    // An empty optional counts as different and is never dereferenced. Unlike ==, this also tells
    // -0.0 from 0.0.
    return actual && std::memcmp(&*actual, &expected, sizeof expected) == 0;
}

void write(const QString& path, const QByteArray& text) {
    // Closed on return, so the text is written out before the caller loads it. A failed ASSERT
    // leaves only this helper, not the test that called it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(StateFile, ALayoutSavedByOneInstanceLoadsInTheNext) {
    QTemporaryDir dir;
    // Neither level exists yet, so save() has to create both.
    const QString nested = dir.path() + QStringLiteral("/state/kavex2");
    EXPECT_TRUE(StateFile(nested).save(someLayout));
    // A new instance, so the layout can only have come from the file.
    const SavedLayout loaded = StateFile(nested).load();
    EXPECT_TRUE(same(loaded.portraitFrame, someLayout.portraitFrame));
    EXPECT_TRUE(same(loaded.landscapeFrame, someLayout.landscapeFrame));
}

TEST(StateFile, NothingSavedLoadsNothingAndSaysNothing) {
    QTemporaryDir dir;
    testing::internal::CaptureStderr();
    const SavedLayout loaded = StateFile(dir.path()).load();
    EXPECT_FALSE(loaded.portraitFrame);
    EXPECT_FALSE(loaded.landscapeFrame);
    // A missing file is the normal state before the first save, so it is not reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(StateFile, AFileWithoutALayoutIsReportedAndIgnored) {
    QTemporaryDir dir;
    StateFile file(dir.path());
    // Valid JSON, but the portrait frame has three numbers where four are needed and the landscape
    // frame is absent, so neither loads.
    write(file.path(), "{\"portraitFrame\": [1, 2, 3]}");
    testing::internal::CaptureStderr();
    const SavedLayout loaded = file.load();
    EXPECT_FALSE(loaded.portraitFrame);
    EXPECT_FALSE(loaded.landscapeFrame);
    // The report must name the file.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(file.path().toStdString()),
              std::string::npos);
}

TEST(StateFile, ADirectoryThatCannotBeMadeIsReported) {
    QTemporaryDir dir;
    // A regular file where a directory should be: no one, root included, can create below it.
    QFile blocker(dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StateFile file(blocker.fileName() + QStringLiteral("/kavex2"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.save(someLayout));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write state file"),
              std::string::npos);
}

TEST(StateFile, DefaultDirectoryFollowsXdgStateHome) {
    // Kept so that the environment can be put back for tests that run later in this process.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/somewhere/state");
    EXPECT_EQ(StateFile::defaultDirectory(), QStringLiteral("/somewhere/state/kavex2"));
    // A relative path is ignored and the default below the home directory is used.
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(StateFile::defaultDirectory(),
              QDir::homePath() + QStringLiteral("/.local/state/kavex2"));
    // Null means that the variable was not set, so it is removed again and not left behind as an
    // empty one.
    if (saved.isNull()) {
        qunsetenv("XDG_STATE_HOME");
    } else {
        qputenv("XDG_STATE_HOME", saved);
    }
}

TEST(StateFile, EveryFloatReadsBackBitForBit) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // JSON numbers cannot express NaN or infinity, so these survive only through the bytes saved
    // as hex. The bit_cast value is a NaN with its sign and payload bits set, which must come back
    // as the same NaN and not just as some NaN.
    const Layout odd{{std::numeric_limits<float>::quiet_NaN(), -inf, inf, -0.0f},
                     {std::bit_cast<float>(0xffc01234u), std::numeric_limits<float>::denorm_min(),
                      std::numeric_limits<float>::max(), 1e-7f}};
    QTemporaryDir dir;
    ASSERT_TRUE(StateFile(dir.path()).save(odd));
    const SavedLayout loaded = StateFile(dir.path()).load();
    EXPECT_TRUE(same(loaded.portraitFrame, odd.portraitFrame));
    EXPECT_TRUE(same(loaded.landscapeFrame, odd.landscapeFrame));
}

// One hand-written file with the frames that should load from it.
struct Written {
    const char* name;
    const char* text;
    std::optional<CGRect> portrait;  // nullopt: this frame is lost, and only it
    std::optional<CGRect> landscape;
};

void PrintTo(const Written& w, std::ostream* os) {
    *os << w.name;
}

// A frame may be given as four numbers, as hex of its 16 bytes (32 digits), or as both. Good hex
// wins, as in HexWinsOverTheNumbers, where the portrait numbers are all 0 but the frame is not.
// Hex that cannot be used gives way to the numbers: "zz" has no hex digits, and "0000a040" makes
// only 4 bytes. A single null costs the whole frame, but not the one beside it.
const Written writtenFiles[] = {
    {"ByTheVersionBeforeTheHex",
     R"({"landscapeFrame": [30, 40, 400, 250.25], "portraitFrame": [10.5, -20, 300, 200]})",
     CGRect{10.5f, -20, 300, 200}, CGRect{30, 40, 400, 250.25f}},
    {"NullBesideAGoodFrame",
     R"({"landscapeFrame": [30, 40, 400, 250], "portraitFrame": [null, 0, 320, 480]})",
     std::nullopt, CGRect{30, 40, 400, 250}},
    {"BrokenHexFallsBackToTheNumbers",
     R"({"landscapeFrame": [1, 2, 3, 4], "landscapeFrameBytes": "zz",
         "portraitFrame": [5, 6, 7, 8], "portraitFrameBytes": "0000a040"})",
     CGRect{5, 6, 7, 8}, CGRect{1, 2, 3, 4}},
    {"HexWinsOverTheNumbers",
     R"({"landscapeFrame": [1, 2, 3, 4], "landscapeFrameBytes": "0000803f000000400000404000008040",
         "portraitFrame": [0, 0, 0, 0], "portraitFrameBytes": "000020410000a04100009643000048c3"})",
     CGRect{10, 20, 300, -200}, CGRect{1, 2, 3, 4}},
    {"OneFrameMissing", R"({"landscapeFrameBytes": "0000803f000000400000404000008040"})",
     std::nullopt, CGRect{1, 2, 3, 4}},
};

class LoadsWhatIsWhole : public testing::TestWithParam<Written> {};

TEST_P(LoadsWhatIsWhole, FrameByFrame) {
    QTemporaryDir dir;
    StateFile file(dir.path());
    write(file.path(), GetParam().text);
    testing::internal::CaptureStderr();
    const SavedLayout loaded = file.load();
    // Falling back from broken hex to the numbers loses no frame, so that row expects silence too.
    const std::string said = testing::internal::GetCapturedStderr();
    for (const auto& [actual, expected] :
         {std::pair{loaded.portraitFrame, GetParam().portrait},
          std::pair{loaded.landscapeFrame, GetParam().landscape}}) {
        if (expected) {
            EXPECT_TRUE(same(actual, *expected));
        } else {
            // A lost frame must come back empty, not filled with a default, so that the caller can
            // tell.
            EXPECT_FALSE(actual);
        }
    }
    // A lost frame is reported; a whole file says nothing.
    EXPECT_EQ(said.empty(), GetParam().portrait && GetParam().landscape) << said;
}

// Uses the row names in place of the index numbers gtest would give.
INSTANTIATE_TEST_SUITE_P(Files, LoadsWhatIsWhole, testing::ValuesIn(writtenFiles),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kavex2
