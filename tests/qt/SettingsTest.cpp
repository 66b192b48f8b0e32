// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "qt/QtSettings.h"

namespace kavex::qt {
namespace {

using Fields = std::vector<std::string>;

// Items the INI format has to carry through unchanged: its own separators and escapes, quotes,
// line breaks, a NUL, non-ASCII, spaces at either end and empty items.
const Fields Tricky = {"",
                       "a,b",
                       "\"quoted\", \"twice\"",
                       "line\nbreak\r\n",
                       "  lead",
                       "trail  ",
                       " ",
                       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                       "@at",
                       "@@two",
                       "back\\slash \\x41 \\n",
                       "x;y=z #h",
                       "[General]",
                       std::string("nul\0byte", 8),
                       "\t",
                       ","};

// Hands the settings file's path to the child process. It is empty in an ordinary run, and
// SettingsChild then skips itself.
constexpr const char* ChildFileVariable = "KAVEX_SETTINGS_TEST_FILE";

// A failed ASSERT here leaves only this function, not the test that called it. The file is closed
// on return, so the store can read the bytes at once.
void writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray readFile(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both paths are cleaned so that a doubled slash from XDG_CONFIG_HOME makes no difference.
TEST(Settings, TheStoreIsOneIniFileUnderTheConfigHome) {
    QtSettings settings;
    EXPECT_EQ(QDir::cleanPath(settings.fileName()),
              QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Kavex/KavexTuner.conf"));
}

// The child shares no memory with this process, so the values it sees can only have come from the
// file.
TEST(Settings, ValuesCrossToAnotherProcessUnchanged) {
    QTemporaryDir dir;
    const QString file = dir.filePath("KavexTuner.conf");
    {
        // The block ends this store before the child opens the same file.
        QtSettings settings(file);
        settings.setArray("nagInfo", Tricky);
        settings.setArray("single", {"one"});
        settings.setInteger("run", -7);
        settings.setBool("donated", true);
        ASSERT_TRUE(settings.synchronize());
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildFileVariable), file);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again, with the filter narrowed to the one test that reads the
    // file.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SettingsChild.ReadsWhatTheParentWrote")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // The exit code is also 0 when the child's test is skipped, but then the output says that 0
    // tests passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();

    // And back: what the other process wrote through is what this one reads.
    QtSettings settings(file);
    // This store wrote -7, so 1234 can only be the child's; nagInfo was not set there and has to
    // survive its write.
    EXPECT_EQ(settings.integerForKey("run"), 1234);
    EXPECT_EQ(settings.arrayForKey("nagInfo"), Tricky);
}

// The other half of ValuesCrossToAnotherProcessUnchanged, run in a process of its own.
TEST(SettingsChild, ReadsWhatTheParentWrote) {
    const QString file = qEnvironmentVariable(ChildFileVariable);
    if (file.isEmpty()) {
        GTEST_SKIP() << "run by Settings.ValuesCrossToAnotherProcessUnchanged";
    }
    QtSettings settings(file);
    EXPECT_EQ(settings.arrayForKey("nagInfo"), Tricky);
    // The file holds a one-element list as plain text, which is not a list.
    EXPECT_EQ(settings.arrayForKey("single"), std::nullopt);
    EXPECT_EQ(settings.integerForKey("run"), -7);
    EXPECT_TRUE(settings.boolForKey("donated"));
    settings.setInteger("run", 1234);
    EXPECT_TRUE(settings.synchronize());
}

TEST(Settings, AFileThatIsNotTheStoresGivesDefaultsAndIsRewritten) {
    // The first content is given its length, 15, because a plain C string would end at its leading
    // NUL. The others use the store's own keys with words for numbers, a number past 64 bits, an
    // open quote and cut-short @Variant values.
    const QByteArray files[] = {
        QByteArray("\x00\xff\xfe\x01[[[=\n\n=\"\"\"\\", 15),
        "[General]\nrun=abc\nnag=1.5e99\nnagInfo=one\ndonated=maybe\n",
        "[General]\nnagInfo=\"unterminated, b\nrun=99999999999999999999\n",
        "[General]\nnag=@Variant(\\0\\0\\0\\x7f\\xff\\xff)\nnagInfo=@Variant(\\0\\0\\0\\x7f)\n",
    };
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.toHex().constData());
        QTemporaryDir dir;
        const QString file = dir.filePath("KavexTuner.conf");
        writeFile(file, bytes);
        {
            QtSettings settings(file);
            EXPECT_EQ(settings.integerForKey("run"), 0);
            EXPECT_EQ(settings.integerForKey("nag"), 0);
            EXPECT_EQ(settings.arrayForKey("nagInfo"), std::nullopt);
            EXPECT_FALSE(settings.boolForKey("donated"));
            settings.setInteger("run", 1);
            EXPECT_TRUE(settings.synchronize());
        }
        // The line breaks around the entry make this match a whole line, so run=12 would not pass.
        EXPECT_TRUE(readFile(file).contains("\nrun=1\n")) << readFile(file).constData();
    }
}

TEST(Settings, AWriteThatIsNotWrittenThroughIsSavedByTheStoreOnItsOwn) {
    QTemporaryDir dir;
    const QString file = dir.filePath("KavexTuner.conf");
    QtSettings settings(file);
    settings.setInteger("nag", 12);
    EXPECT_FALSE(readFile(file).contains("nag=12"));
    // One pass of the event loop has to be enough: settings is still alive, so its destructor
    // cannot be what saves the value.
    QCoreApplication::processEvents();
    EXPECT_TRUE(readFile(file).contains("nag=12"));
}

}  // namespace
}  // namespace kavex::qt
