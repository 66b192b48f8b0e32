// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/RestoreToken.h"

#include <QDir>
#include <QFile>

#include "kavex2/LogCategories.h"
#include "platform/ReplaceFile.h"

namespace kavex2 {

namespace {

// A token is short; anything longer is not one of ours.
constexpr qint64 maxTokenBytes = 4096;

}  // namespace

RestoreToken::RestoreToken(QString directory) : directory_(std::move(directory)) {}

QString RestoreToken::path() const {
    return directory_ + QStringLiteral("/screencast-restore-token");
}

QString RestoreToken::load() const {
    QFile file(path());
    // A missing file is the normal state before the first save, so it gives an empty token without
    // a warning.
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(mirrorLog,
                  "kavex2-service: cannot read %s: %s; the desktop asks which screen to share",
                  qUtf8Printable(path()), qUtf8Printable(file.errorString()));
        return {};
    }
    // One byte past the limit is asked for, so that length alone tells the cases apart: a file of
    // 4096 bytes passes, while one of 4097 or more yields 4097 and is refused without being read
    // whole.
    const QByteArray bytes = file.read(maxTokenBytes + 1);
    const QString token = QString::fromUtf8(bytes).trimmed();
    // save() ends the token with a newline, which trimmed() has removed by now. A newline still
    // inside means several lines, which save() does not write for a one-line token.
    if (bytes.size() > maxTokenBytes || token.contains(u'\n')) {
        qCWarning(mirrorLog, "kavex2-service: ignoring %s: it holds no restore token",
                  qUtf8Printable(path()));
        return {};
    }
    return token;
}

bool RestoreToken::save(const QString& token) const {
    // A file that is already absent counts as removed, so clearing twice succeeds.
    if (token.isEmpty()) {
        if (QFile::exists(path()) && !QFile::remove(path())) {
            qCWarning(mirrorLog, "kavex2-service: cannot remove %s", qUtf8Printable(path()));
            return false;
        }
        return true;
    }
    QString error;
    // mkpath() also succeeds when the folder exists, so this fails only when it cannot be made.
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
    qCWarning(mirrorLog,
              "kavex2-service: cannot write %s: %s; the next start asks which screen to share",
              qUtf8Printable(path()), qUtf8Printable(error));
    return false;
}

}  // namespace kavex2
