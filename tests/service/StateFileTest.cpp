#include "kavex2/StateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavex2 {
namespace {

const Layout someLayout{{10.5f, -20, 300, 200}, {30, 40, 400, 250.25f}};

TEST(StateFile, ALayoutSavedByOneInstanceLoadsInTheNext) {
    QTemporaryDir dir;
    const QString nested = dir.path() + QStringLiteral("/state/kavex2");
    EXPECT_TRUE(StateFile(nested).save(someLayout));
    EXPECT_EQ(StateFile(nested).load(), someLayout);
}

TEST(StateFile, NothingSavedLoadsNothingAndSaysNothing) {
    QTemporaryDir dir;
    testing::internal::CaptureStderr();
    EXPECT_EQ(StateFile(dir.path()).load(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(StateFile, AFileWithoutALayoutIsReportedAndIgnored) {
    QTemporaryDir dir;
    StateFile file(dir.path());
    QFile broken(file.path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"portraitFrame\": [1, 2, 3]}");
    broken.close();
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.load(), std::nullopt);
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
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/somewhere/state");
    EXPECT_EQ(StateFile::defaultDirectory(), QStringLiteral("/somewhere/state/kavex2"));
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(StateFile::defaultDirectory(),
              QDir::homePath() + QStringLiteral("/.local/state/kavex2"));
    if (saved.isNull()) {
        qunsetenv("XDG_STATE_HOME");
    } else {
        qputenv("XDG_STATE_HOME", saved);
    }
}

}  // namespace
}  // namespace kavex2
