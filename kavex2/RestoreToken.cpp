// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/RestoreToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace kavex2 {

namespace {

// A token is short; anything longer is not one of ours.
constexpr qint64 maxTokenBytes = 4096;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes bytes to path so that a reader finds the old file or the new one whole, also after a
// power cut: a temporary beside it, flushed to disk, renamed over it, and the folder flushed so
// that the rename itself lasts. The temporary is created for the owner only.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    const auto fail = [&] {
        *error = systemError();
        ::close(fd);
        ::unlink(temporary.constData());
        return false;
    };
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail();
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        return fail();
    }
    if (::close(fd) != 0) {
        *error = systemError();
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = systemError();
        ::unlink(temporary.constData());
        return false;
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void report(const QString& what) {
    std::fprintf(stderr, "kavex2-service: %s\n", qUtf8Printable(what));
}

}  // namespace

RestoreToken::RestoreToken(QString directory) : directory_(std::move(directory)) {}

QString RestoreToken::path() const {
    return directory_ + QStringLiteral("/screencast-restore-token");
}

QString RestoreToken::load() const {
    QFile file(path());
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("cannot read %1: %2; the desktop asks which screen to share")
                   .arg(path(), file.errorString()));
        return {};
    }
    const QByteArray bytes = file.read(maxTokenBytes + 1);
    const QString token = QString::fromUtf8(bytes).trimmed();
    if (bytes.size() > maxTokenBytes || token.contains(u'\n')) {
        report(QStringLiteral("ignoring %1: it holds no restore token").arg(path()));
        return {};
    }
    return token;
}

bool RestoreToken::save(const QString& token) const {
    if (token.isEmpty()) {
        if (QFile::exists(path()) && !QFile::remove(path())) {
            report(QStringLiteral("cannot remove %1").arg(path()));
            return false;
        }
        return true;
    }
    QString error;
    if (!QDir().mkpath(directory_)) {
        error = QStringLiteral("cannot create %1").arg(directory_);
    } else if (writeAtomically(path(), token.toUtf8() + '\n', &error)) {
        return true;
    }
    report(QStringLiteral("cannot write %1: %2; the next start asks which screen to share")
               .arg(path(), error));
    return false;
}

}  // namespace kavex2
