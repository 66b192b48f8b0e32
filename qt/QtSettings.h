// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSettings>
#include <memory>

#include "platform/Platform.h"

namespace kavex::qt {

// The per-user store: an INI file under $XDG_CONFIG_HOME/Kavex/KavexTuner.conf, one QSettings,
// used on the main thread only (the reminder download hands its result over instead).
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
    int exclusive_ = -1;  // the launch lock's descriptor while held
    qint64 savedBefore_ = -1;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace kavex::qt
