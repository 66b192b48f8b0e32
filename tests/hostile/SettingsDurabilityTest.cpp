// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file survives a writer killed at any moment, and a file ruined by something
// else gives the defaults.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <random>

#include "tests/hostile/PanelRun.h"
#include "tests/hostile/WriterFields.h"
#include "tests/support/LoopbackSite.h"

namespace kavex::hostile {
namespace {

using namespace std::chrono_literals;

// Thirty writers in turn work on one file, each killed 0 to 40 ms after it reports its first
// write. The file left behind must parse, hold a higher run than before, and hold the fields that
// belong to that run.
TEST(SettingsDurability, KilledWriterNeverLeavesAPartFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KavexTuner.ini"));
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> pauseMs(0, 40);
    int lastRun = 0;
    for (int kill = 0; kill < 30; ++kill) {
        QProcess writer;
        writer.start(QStringLiteral(KAVEX_SETTINGS_WRITER), {file});
        ASSERT_TRUE(writer.waitForStarted());
        // The writer prints after its first synchronize, so from here on the file exists and this
        // writer's first count is in it.
        ASSERT_TRUE(writer.waitForReadyRead(5000)) << "kill " << kill;
        QThread::msleep(static_cast<unsigned long>(pauseMs(random)));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        // The dead writer is reaped before the copy is made, so it cannot change the file while it
        // is read.
        ASSERT_TRUE(writer.waitForFinished(5000));

        QTemporaryDir copies;
        QSettings settings(settingsCopy(file, copies), QSettings::IniFormat);
        ASSERT_EQ(settings.status(), QSettings::NoError) << "kill " << kill;
        bool ok = false;
        const int run = settings.value(QStringLiteral("run")).toInt(&ok);
        ASSERT_TRUE(ok) << "kill " << kill;
        // Each writer writes at least once before it is killed, and nothing written is lost.
        EXPECT_GT(run, lastRun);
        // The next writer resumes from the stored count: after a kill at 57 its first write is 58,
        // which passes the check above.
        lastRun = run;
        // The fields are worked out from the run just read, so a file mixing one write's run with
        // another's nagInfo fails.
        QStringList expected;
        for (const std::string& field : writerFields(run)) {
            expected.append(QString::fromStdString(field));
        }
        EXPECT_EQ(settings.value(QStringLiteral("nagInfo")).toStringList(), expected)
            << "kill " << kill;
    }
}

struct CorruptCase {
    const char* name;
    QByteArray contents;
};

void PrintTo(const CorruptCase& test, std::ostream* out) {
    *out << test.name;
}

// Seeded, so the same 4096 bytes come each time; appending them singly keeps zero bytes that a C
// string would end at.
QByteArray binaryJunk() {
    QByteArray bytes;
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i) {
        bytes.append(static_cast<char>(random() & 0xff));
    }
    return bytes;
}

class CorruptSettings : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptSettings, LaunchGivesTheDefaults) {
    test::LoopbackSite site;  // 404 to everything
    PanelRun run(1, site.base());
    const QString file = run.settingsFile();
    // The panel is not created until launchAndRun, so the ruined file is in place before the panel
    // reads its settings. The directory may not exist yet, and QFile does not create one.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(GetParam().contents);
    junk.close();

    EXPECT_LT(run.launchAndRun(300ms), MainThreadBound);
    EXPECT_TRUE(QTest::qWaitFor([&] { return site.quiet(); }, 10000));
    KavexTunerViewController& c = run.controller();
    EXPECT_FALSE(c.nagInfo.has_value());
    EXPECT_FALSE(c.donated);
    EXPECT_TRUE(dynamic_cast<qt::QtButton&>(*c.bDonate).widget()->isHidden());

    QTemporaryDir copies;
    QSettings settings(settingsCopy(file, copies), QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    // A count that cannot be read starts from 0 and the launch adds one, so run=abc must end as 1
    // too.
    EXPECT_EQ(settings.value(QStringLiteral("run")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptSettings,
    ::testing::Values(CorruptCase{"Garbage", "this is not = an ini [[[ file\n===\n\\\\\\\n[\n"},
                      CorruptCase{"Truncated", "[Gene"}, CorruptCase{"BinaryJunk", binaryJunk()},
                      CorruptCase{
                          "WrongTypes",
                          "[General]\nrun=abc\nnag=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x11junk)\n"
                          "nagInfo=one\n"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kavex::hostile
