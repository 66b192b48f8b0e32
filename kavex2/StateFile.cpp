#include "kavex2/StateFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace kavex2 {

namespace {

QJsonArray rectArray(const CGRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

std::optional<CGRect> arrayRect(const QJsonValue& value) {
    const QJsonArray array = value.toArray();
    if (array.size() != 4) {
        return std::nullopt;
    }
    for (const QJsonValue& number : array) {
        if (!number.isDouble()) {
            return std::nullopt;
        }
    }
    return CGRect{static_cast<float>(array[0].toDouble()), static_cast<float>(array[1].toDouble()),
                  static_cast<float>(array[2].toDouble()), static_cast<float>(array[3].toDouble())};
}

void report(const QString& what) {
    std::fprintf(stderr, "kavex2-service: %s\n", qUtf8Printable(what));
}

}  // namespace

StateFile::StateFile(QString directory) : directory_(std::move(directory)) {}

QString StateFile::defaultDirectory() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/kavex2");
}

QString StateFile::path() const {
    return directory_ + QStringLiteral("/layouts.json");
}

std::optional<Layout> StateFile::load() {
    QFile file(path());
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("cannot read state file %1: %2").arg(path(), file.errorString()));
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const auto portrait = arrayRect(object.value(QStringLiteral("portraitFrame")));
    const auto landscape = arrayRect(object.value(QStringLiteral("landscapeFrame")));
    if (!portrait || !landscape) {
        report(QStringLiteral("ignoring state file %1: no saved layout in it").arg(path()));
        return std::nullopt;
    }
    return Layout{*portrait, *landscape};
}

bool StateFile::save(const Layout& layout) {
    if (!QDir().mkpath(directory_)) {
        report(QStringLiteral("cannot write state file %1: cannot create %2; the layout is kept "
                              "until the service stops")
                   .arg(path(), directory_));
        return false;
    }
    QJsonObject object;
    object.insert(QStringLiteral("portraitFrame"), rectArray(layout.portraitFrame));
    object.insert(QStringLiteral("landscapeFrame"), rectArray(layout.landscapeFrame));
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 ||
        !file.commit()) {
        report(QStringLiteral("cannot write state file %1: %2; the layout is kept until the "
                              "service stops")
                   .arg(path(), file.errorString()));
        return false;
    }
    return true;
}

}  // namespace kavex2
