// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

#include <QObject>
#include <QSettings>
#include <QVariantMap>
#include <memory>

#include "platform/Platform.h"

namespace kavex::qt {

// The per-user store: an INI file under $XDG_CONFIG_HOME/Kavex/KavexTuner.conf, used on the main
// thread only (the reminder download hands its result over instead). QSettings reads the file;
// the writes are this class's own, in QSettings' format, and replace the file whole or not at
// all: Qt's save file can rename a short file over a good one when the disk is full.
class QtSettings : public Settings {
public:
    QtSettings();
    // Another INI file (tests).
    explicit QtSettings(const QString& fileName);
    ~QtSettings() override;

    bool boolForKey(const std::string& key) override;
    void setBool(const std::string& key, bool value) override;
    int integerForKey(const std::string& key) override;
    void setInteger(const std::string& key, int value) override;
    std::optional<std::vector<std::string>> arrayForKey(const std::string& key) override;
    void setArray(const std::string& key, const std::vector<std::string>& value) override;
    bool synchronize() override;
    // An flock on a file beside the settings file, waited for at most exclusiveBound.
    bool beginExclusive() override;
    void endExclusive() override;

    QString fileName() const;

    static constexpr int exclusiveBoundMs = 1000;

private:
    // What the file holds, as far as this process can tell: what its own last write put there
    // while the file is still that one, or what QSettings reads.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        long long modifiedNs = -1;
        long long changedNs = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& fileName);
    QVariant value(const std::string& key);
    void set(const std::string& key, QVariant value);
    QVariantMap onDisk();
    bool writeThrough();

    int exclusive_ = -1;  // the launch lock's descriptor while held
    qint64 savedBefore_ = -1;
    // Nothing is ever set on it, so it never writes the file.
    std::unique_ptr<QSettings> settings_;
    // Set since the last write that got through.
    QVariantMap pending_;
    QVariantMap written_;
    Stamp writtenStamp_;
    bool writeQueued_ = false;
    bool failing_ = false;
    // The queued write goes with the store.
    QObject context_;
};

}  // namespace kavex::qt
