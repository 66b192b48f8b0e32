// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/RestoreToken.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include "platform/ReplaceFile.h"

namespace kavex2 {

namespace {

// A token is short; anything longer is not one of ours.
constexpr qint64 maxTokenBytes = 4096;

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
    } else {
        const kavex::ReplaceResult result = kavex::replaceFile(
            QFile::encodeName(path()).toStdString(), (token.toUtf8() + '\n').toStdString(),
            kavex::Permissions::OwnerOnly);
        if (result) {
            return true;
        }
        error = QString::fromStdString(result.message());
    }
    report(QStringLiteral("cannot write %1: %2; the next start asks which screen to share")
               .arg(path(), error));
    return false;
}

}  // namespace kavex2
