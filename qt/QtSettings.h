#pragma once

#include <QLockFile>
#include <QSettings>
#include <memory>
#include <mutex>

#include "platform/Platform.h"
#include "qt/MainQueueLock.h"

namespace kavex::qt {

// The per-user store: an INI file under $XDG_CONFIG_HOME/Kavex/KavexTuner.conf, one QSettings
// behind a mutex so that the reminder download can write from its thread. Writes post save
// requests to the main thread, so the mutex is the main queue's lock.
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
    // A lock file beside the settings file, waited for at most exclusiveBound.
    bool beginExclusive() override;
    void endExclusive() override;

    QString fileName() const;

    static constexpr int exclusiveBoundMs = 1000;

private:
    std::unique_ptr<QLockFile> exclusive_;
    std::mutex& lock_ = mainQueueLock();
    std::unique_ptr<QSettings> settings_;
};

}  // namespace kavex::qt
