// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/ServiceProcess.h"

namespace kavex2::test {
namespace {

using namespace kavex::test;

using kavex::TunerStatus;

// Runs the service binary as a separate process and checks its output, its exit status and whether
// it serves. Calls that should end by themselves go through run(), which returns standard output
// followed by standard error; tests that need a live service use ServiceProcess. The last suite
// starts the service in altered environments, sends it a frame, and reads its standard error after
// stopping it.
std::string run(const QStringList& arguments, int& exitCode) {
    QProcess process;
    process.start(QStringLiteral(KAVEX_SERVICE_BINARY), arguments);
    // Also false if the binary could not be started. Either way the result is -1 and no text, so a
    // service that keeps running fails the test instead of hanging it.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        exitCode = -1;
        return {};
    }
    // An exit code means something only after a normal exit; a crash is reported as -1.
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
}

TEST(CommandLine, HelpAndVersion) {
    int exitCode;
    EXPECT_EQ(run({QStringLiteral("--version")}, exitCode), "kavex2-service 1.4.3\n");
    EXPECT_EQ(exitCode, 0);
    const std::string help = run({QStringLiteral("--help")}, exitCode);
    EXPECT_EQ(exitCode, 0);
    for (const char* option : {"--port", "--state-dir", "--verbose", "--preview", "--mirror",
                               "--tv", "320 x 480", "pixels never leave"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST(CommandLine, ABadPortIsRefused) {
    // One below the range, one above the highest port 65535, and one that is no number.
    for (const char* port : {"-1", "65536", "many"}) {
        int exitCode;
        const std::string output =
            run({QStringLiteral("--port"), QString::fromLatin1(port)}, exitCode);
        EXPECT_NE(exitCode, 0) << port;
        // A crash or a timeout also gives a nonzero code; the option's name in the output shows
        // that the port was the reason.
        EXPECT_NE(output.find("--port"), std::string::npos) << output;
    }
}

TEST(CommandLine, APortInUseIsReportedWithAnExitStatus) {
    // Must stay up during the second run, since it is what holds the port.
    ServiceProcess first;
    ASSERT_TRUE(first.started());
    int exitCode;
    const std::string output =
        run({QStringLiteral("--port"), QString::number(first.port())}, exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(output.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
              std::string::npos)
        << output;
    EXPECT_TRUE(first.stop());
}

class EndsCleanlyOn : public testing::TestWithParam<int> {};

TEST_P(EndsCleanlyOn, Signal) {
    ServiceProcess service;
    ASSERT_TRUE(service.started());
    ::kill(static_cast<pid_t>(service.process().processId()), GetParam());
    ASSERT_TRUE(service.process().waitForFinished(5000));
    // A process killed by the signal's default action would not count as a normal exit, so this
    // shows that the service handled the signal.
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsCleanlyOn, testing::Values(SIGTERM, SIGINT));

struct Surroundings {
    const char* name;
    QStringList arguments;
    QStringList unset;
    QStringList set;           // NAME=value
    const char* saysOnStderr;  // or nullptr: says nothing about it
};

// GoogleTest finds this by argument type and prints the row's name in failure messages instead of
// its raw bytes.
void PrintTo(const Surroundings& s, std::ostream* os) {
    *os << s.name;
}

// Whatever is missing, the service says so and serves status and frames.
const Surroundings surroundings[] = {
    {"NoSessionBus",
     {},
     {},
     {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")},
     "no session bus"},
    {"PreviewWithoutDisplay",
     {QStringLiteral("--preview")},
     {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
      QStringLiteral("QT_QPA_PLATFORM")},
     {},
     "no display"},
    {"PreviewOffscreen",
     {QStringLiteral("--preview")},
     {},
     {QStringLiteral("QT_QPA_PLATFORM=offscreen")},
     nullptr},
};

class Runs : public testing::TestWithParam<Surroundings> {};

TEST_P(Runs, AndServes) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : GetParam().unset) {
        environment.remove(name);
    }
    for (const QString& pair : GetParam().set) {
        // Splits at the first '=' only: "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent" keeps
        // "unix:path=/nonexistent" as its value.
        environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    }
    // Declared before the service, so the directory is removed only after the service object is
    // gone.
    QTemporaryDir stateDir;
    ServiceProcess service(
        GetParam().arguments + QStringList{QStringLiteral("--state-dir"), stateDir.path()},
        environment);
    ASSERT_TRUE(service.started()) << service.standardError().toStdString();
    const kavex::CGRect frame{5, 6, 7, 8};
    sendFrame(service.port(), false, frame);
    EXPECT_TRUE(waitForStatus(service.port(),
                              [&](const TunerStatus& s) { return s.portraitFrame == frame; }));
    // Stopped before standard error is read, so that the text is complete.
    EXPECT_TRUE(service.stop());
    const std::string errors = service.standardError().toStdString();
    if (GetParam().saysOnStderr) {
        EXPECT_NE(errors.find(GetParam().saysOnStderr), std::string::npos) << errors;
    } else {
        // A row with nullptr rules out only the "no display" message; other output is allowed.
        EXPECT_EQ(errors.find("no display"), std::string::npos) << errors;
    }
}

// The name becomes the test's suffix, as in Surroundings/Runs.AndServes/NoSessionBus, so each must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Surroundings, Runs, testing::ValuesIn(surroundings),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kavex2::test
