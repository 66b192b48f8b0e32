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
#include <QLockFile>
#include <QStringList>
#include <QThread>

#include "platform/ReplaceFile.h"
#include "qt/IniFormat.h"
#include "qt/LogCategories.h"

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

// As QSettings did: what was set and not yet written goes out when the store does.
QtSettings::~QtSettings() {
    if (!pending_.isEmpty()) {
        writeThrough();
    }
    endExclusive();
}

QString QtSettings::fileName() const {
    return settings_->fileName();
}

bool QtSettings::boolForKey(const std::string& key) {
    const QVariant value = this->value(key);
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
    set(key, value);
}

int QtSettings::integerForKey(const std::string& key) {
    bool ok = false;
    const int value = this->value(key).toInt(&ok);
    return ok ? value : 0;
}

void QtSettings::setInteger(const std::string& key, int value) {
    set(key, value);
}

std::optional<std::vector<std::string>> QtSettings::arrayForKey(const std::string& key) {
    const QVariant value = this->value(key);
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
    set(key, list);
}

QVariant QtSettings::value(const std::string& key) {
    const QString name = QString::fromStdString(key);
    if (const auto it = pending_.constFind(name); it != pending_.constEnd()) {
        return *it;
    }
    if (writtenStamp_.size >= 0) {
        if (const auto it = written_.constFind(name); it != written_.constEnd()) {
            return *it;
        }
    }
    // The file, or the system-wide defaults behind it.
    return settings_->value(name);
}

// Written at the next write-through, or from the event loop soon after, as QSettings does.
void QtSettings::set(const std::string& key, QVariant value) {
    pending_.insert(QString::fromStdString(key), std::move(value));
    if (!writeQueued_) {
        writeQueued_ = true;
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                writeQueued_ = false;
                if (!pending_.isEmpty()) {
                    writeThrough();
                }
            },
            Qt::QueuedConnection);
    }
}

QtSettings::Stamp QtSettings::stampOf(const QString& fileName) {
    struct stat info {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0) {
        return {};
    }
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<long long>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// The file as it is now: this process's last write while nobody has replaced or touched it
// since, or else what QSettings reads afresh.
QVariantMap QtSettings::onDisk() {
    if (writtenStamp_.size >= 0 && stampOf(fileName()) == writtenStamp_) {
        return written_;
    }
    writtenStamp_ = {};
    written_.clear();
    settings_->sync();
    // This file's own keys only: the system-wide defaults behind it are not copied into it.
    settings_->setFallbacksEnabled(false);
    QVariantMap values;
    for (const QString& key : settings_->allKeys()) {
        values.insert(key, settings_->value(key));
    }
    settings_->setFallbacksEnabled(true);
    return values;
}

bool QtSettings::writeThrough() {
    const QString name = fileName();
    QDir().mkpath(QFileInfo(name).absolutePath());
    removeDeadEmptyLock(name);
    // The lock that QSettings takes to save, so that its read, merge and write and ours never
    // interleave. A holder that hangs, or a disk too full for the lock's few bytes, does not
    // stop the write: the file is replaced whole either way.
    QLockFile lock(name + QStringLiteral(".lock"));
    lock.tryLock(exclusiveBoundMs);
    // What other processes saved meanwhile stays, but for the keys set here.
    QVariantMap merged = onDisk();
    for (auto it = pending_.constBegin(); it != pending_.constEnd(); ++it) {
        merged.insert(it.key(), it.value());
    }
    const QByteArray contents = iniFileContents(merged);
    const ReplaceResult result =
        replaceFile(QFile::encodeName(name).toStdString(),
                    {contents.constData(), static_cast<std::size_t>(contents.size())});
    if (!result) {
        // Said once for a run of failures; what was set stays for the next write.
        if (!failing_) {
            failing_ = true;
            qCWarning(tunerLog,
                      "kavex-tuner: cannot write settings file %s: %s; the settings are kept "
                      "until the panel quits",
                      qUtf8Printable(name), result.message().c_str());
        }
        return false;
    }
    failing_ = false;
    pending_.clear();
    written_ = std::move(merged);
    writtenStamp_ = stampOf(name);
    return true;
}

bool QtSettings::synchronize() {
    if (pending_.isEmpty()) {
        // Nothing to write: only what the others saved is read.
        onDisk();
        return settings_->status() != QSettings::AccessError;
    }
    return writeThrough();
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
    onDisk();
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
