#pragma once

// The reference service as a child process on a free port, with its own state directory.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>

namespace kavex::test {

class ServiceProcess {
public:
    ServiceProcess() {
        process.setProgram(QStringLiteral(KAVEX_SERVICE_BINARY));
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0"),
                              QStringLiteral("--state-dir"), stateDir.path()});
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(5000)) {
            return;
        }
        // The first line names the port it took.
        static const QRegularExpression line(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(5000)) {
            out += process.readAllStandardOutput();
        }
        const auto match = line.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            port = static_cast<std::uint16_t>(match.captured(1).toUInt());
        }
    }
    ~ServiceProcess() {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    QTemporaryDir stateDir;
    QProcess process;
    std::uint16_t port = 0;
};

}  // namespace kavex::test
