/*
 * Keeps the panel's key-value settings in an INI file through QSettings, converting between
 * standard and Qt types on the way in and out. Reads, writes and the sync each take lock_, so
 * calls from several threads do not overlap inside the one QSettings object. Changes are certain
 * to be on disk only after synchronize has returned true.
 */
#include "platform/qt/QtSettings.h"

#include <QStringList>

namespace kavex::qt {

QtSettings::QtSettings()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Kavex"),
                                            QStringLiteral("KavexTuner"))) {}

QtSettings::QtSettings(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

QString QtSettings::fileName() const {
    return settings_->fileName();
}

bool QtSettings::boolForKey(const std::string& key) {
    std::lock_guard guard(lock_);
    // Values read from an INI file come back as text; toBool takes "false", "0" and an empty
    // string as false and other text as true.
    return settings_->value(QString::fromStdString(key), false).toBool();
}

void QtSettings::setBool(const std::string& key, bool value) {
    std::lock_guard guard(lock_);
    settings_->setValue(QString::fromStdString(key), value);
}

int QtSettings::integerForKey(const std::string& key) {
    std::lock_guard guard(lock_);
    bool ok = false;
    // Text is parsed here: "12" gives 12, while a missing key, "abc" or a number too large for int
    // leaves ok false and gives 0.
    const int value = settings_->value(QString::fromStdString(key)).toInt(&ok);
    return ok ? value : 0;
}

void QtSettings::setInteger(const std::string& key, int value) {
    std::lock_guard guard(lock_);
    settings_->setValue(QString::fromStdString(key), value);
}

std::optional<std::vector<std::string>> QtSettings::arrayForKey(const std::string& key) {
    std::lock_guard guard(lock_);
    const QVariant value = settings_->value(QString::fromStdString(key));
    // The INI format gives back a one-element list as a plain string; only a real list counts.
    if (value.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const QString& item : value.toStringList()) {
        list.push_back(item.toStdString());
    }
    return list;
}

void QtSettings::setArray(const std::string& key, const std::vector<std::string>& value) {
    QStringList list;
    for (const std::string& item : value) {
        list.append(QString::fromStdString(item));
    }
    std::lock_guard guard(lock_);
    settings_->setValue(QString::fromStdString(key), list);
}

bool QtSettings::synchronize() {
    std::lock_guard guard(lock_);
    // sync writes pending changes and also loads what other processes have saved; it returns
    // nothing, so the outcome has to be read from status.
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

}  // namespace kavex::qt
