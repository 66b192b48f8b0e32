// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/QtSettings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

namespace kavex::qt {

namespace {

// A process killed between creating the save's lock file and writing its id into it leaves an
// empty lock that QSettings takes for stale only after 30 s, and every save waits until then. A
// live owner takes the lock file's flock right after creating it, so an empty one that nobody
// holds is dead and goes.
void removeDeadEmptyLock(const QString& fileName) {
    const QByteArray lockName = QFile::encodeName(fileName + QStringLiteral(".lock"));
    const int fd = ::open(lockName.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(lockName.constData());
    }
    ::close(fd);
}

// The file's modification time in milliseconds, or -1 without a file.
qint64 modifiedMs(const QString& fileName) {
    struct stat info {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

}  // namespace

// On Linux the native format is the INI file $XDG_CONFIG_HOME/<org>/<app>.conf.
QtSettings::QtSettings()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Kavex"),
                                            QStringLiteral("KavexTuner"))) {}

QtSettings::QtSettings(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

QtSettings::~QtSettings() {
    endExclusive();
}

QString QtSettings::fileName() const {
    return settings_->fileName();
}

bool QtSettings::boolForKey(const std::string& key) {
    const QVariant value = settings_->value(QString::fromStdString(key));
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // The file holds text; only a clear true or a non-zero number counts, never stray words.
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok && number != 0;
}

void QtSettings::setBool(const std::string& key, bool value) {
    settings_->setValue(QString::fromStdString(key), value);
}

int QtSettings::integerForKey(const std::string& key) {
    bool ok = false;
    const int value = settings_->value(QString::fromStdString(key)).toInt(&ok);
    return ok ? value : 0;
}

void QtSettings::setInteger(const std::string& key, int value) {
    settings_->setValue(QString::fromStdString(key), value);
}

std::optional<std::vector<std::string>> QtSettings::arrayForKey(const std::string& key) {
    const QVariant value = settings_->value(QString::fromStdString(key));
    QStringList items;
    if (value.typeId() == QMetaType::QStringList) {
        items = value.toStringList();
    } else if (value.typeId() == QMetaType::QVariantList) {
        // A list with an item that holds a NUL character comes back as a list of variants.
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            items.append(item.toString());
        }
    } else {
        // The INI format gives back a one-element list as a plain string; only a real list counts.
        return std::nullopt;
    }
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(items.size()));
    for (const QString& item : items) {
        list.push_back(item.toStdString());
    }
    return list;
}

void QtSettings::setArray(const std::string& key, const std::vector<std::string>& value) {
    QStringList list;
    for (const std::string& item : value) {
        list.append(QString::fromStdString(item));
    }
    settings_->setValue(QString::fromStdString(key), list);
}

bool QtSettings::synchronize() {
    removeDeadEmptyLock(settings_->fileName());
    settings_->sync();
    // A file that could not be parsed keeps its format error, yet sync rewrites it whole; only
    // a failed write is a failed write-through.
    return settings_->status() != QSettings::AccessError;
}

bool QtSettings::beginExclusive() {
    if (exclusive_ >= 0) {
        return true;
    }
    // Not the name of the lock that QSettings itself takes while it saves, which sync needs. An
    // flock goes with its holder's process, however that ends, and costs no write to disk.
    const QString lockName = fileName() + QStringLiteral(".launch.flock");
    QDir().mkpath(QFileInfo(lockName).absolutePath());
    const int fd =
        ::open(QFile::encodeName(lockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // A holder that hangs is waited for only this long.
    QDeadlineTimer bound(exclusiveBoundMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || bound.hasExpired()) {
            ::close(fd);
            return false;
        }
        QThread::usleep(500);
    }
    exclusive_ = fd;
    savedBefore_ = modifiedMs(fileName());
    // What the others saved meanwhile is read now.
    removeDeadEmptyLock(settings_->fileName());
    settings_->sync();
    return true;
}

void QtSettings::endExclusive() {
    if (exclusive_ < 0) {
        return;
    }
    // QSettings sees a change on disk by size and modification time in milliseconds: a save in
    // the same millisecond as the one before it is moved a millisecond on, so that every other
    // process sees it.
    const QByteArray name = QFile::encodeName(fileName());
    if (const qint64 saved = modifiedMs(fileName()); saved >= 0 && saved <= savedBefore_) {
        const qint64 later = savedBefore_ + 1;
        const timespec times[2] = {
            {0, UTIME_OMIT},
            {static_cast<time_t>(later / 1000), static_cast<long>(later % 1000) * 1000000}};
        ::utimensat(AT_FDCWD, name.constData(), times, 0);
    }
    ::flock(exclusive_, LOCK_UN);
    ::close(exclusive_);
    exclusive_ = -1;
}

}  // namespace kavex::qt
