// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kavex2/RestoreToken.h"

namespace kavex2 {
namespace {

// Checks how a restore token is kept in a file below a given folder. The tests go through save()
// and load() and look at the file itself for its permissions, its removal and leftovers beside it.
// They also plant files by hand, to show that save() tightens an existing file and that load()
// gives an empty string for content that is no token.
TEST(RestoreToken, KeptForItsOwnerAndReadBack) {
    QTemporaryDir folder;
    // The folder does not exist yet, so save() has to create it.
    const RestoreToken token(folder.path() + QStringLiteral("/state"));
    EXPECT_EQ(token.load(), QString());
    ASSERT_TRUE(token.save(QStringLiteral("6f1c2a9e-token")));
    EXPECT_EQ(token.load(), QStringLiteral("6f1c2a9e-token"));
    EXPECT_EQ(QFile::permissions(token.path()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    ASSERT_TRUE(token.save(QStringLiteral("second")));
    EXPECT_EQ(token.load(), QStringLiteral("second"));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(folder.path() + QStringLiteral("/state")).entryList(QDir::Files).size(), 1);
    ASSERT_TRUE(token.save(QString()));
    EXPECT_FALSE(QFile::exists(token.path()));
    // Clearing a token that is already gone counts as success.
    EXPECT_TRUE(token.save(QString()));
}

TEST(RestoreToken, AnOpenFileBecomesOwnerOnly) {
    QTemporaryDir folder;
    const RestoreToken token(folder.path());
    QFile file(token.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\n");
    file.close();
    // Group and others can read the old file, so the check below fails if save() keeps the
    // permissions it finds.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther));
    ASSERT_TRUE(token.save(QStringLiteral("new")));
    EXPECT_EQ(token.load(), QStringLiteral("new"));
    EXPECT_EQ(QFile::permissions(token.path()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST(RestoreToken, WhatIsNoTokenIsNotSent) {
    QTemporaryDir folder;
    const RestoreToken token(folder.path());
    // Two lines, one line of 5000 bytes, and nothing but white space.
    for (const QByteArray& content :
         {QByteArray("one\ntwo\n"), QByteArray(5000, 'a'), QByteArray("  \n")}) {
        QFile file(token.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(token.load(), QString()) << content.left(20).constData();
    }
}

TEST(RestoreToken, AFolderThatCannotBeMadeIsReported) {
    QTemporaryDir folder;
    QFile blocker(folder.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path leads through a plain file, so no folder can be made there.
    const RestoreToken token(blocker.fileName() + QStringLiteral("/state"));
    EXPECT_FALSE(token.save(QStringLiteral("token")));
    EXPECT_EQ(token.load(), QString());
}

}  // namespace
}  // namespace kavex2
