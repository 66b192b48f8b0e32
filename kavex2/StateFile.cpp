// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/StateFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>

#include "kavex2/LogCategories.h"
#include "platform/ReplaceFile.h"

namespace kavex2 {

namespace {

// Keeps the two frames of a layout in a JSON file and reads them back. save writes each frame
// under its key as four numbers and under the key plus a suffix as hex, then hands the whole text
// to replaceFile. load takes each frame through frameAt, which prefers the hex, so editing only
// the numbers of a file with whole hex changes nothing. The keys are the file's format: under
// other names, layouts already saved would no longer be found. Trouble comes back as an empty
// frame or false, with a warning in the log.
const QString portraitKey = QStringLiteral("portraitFrame");
const QString landscapeKey = QStringLiteral("landscapeFrame");
const QString bytesSuffix = QStringLiteral("Bytes");

// Non-finite numbers come out as null: the hex beside them is what reads back.
QJsonArray rectArray(const CGRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// The frame as it goes on the wire: four floats, each little-endian.
QString rectBytes(const CGRect& rect) {
    QByteArray bytes;
    for (const float field : {rect.x, rect.y, rect.width, rect.height}) {
        const auto bits = std::bit_cast<std::uint32_t>(field);
        // Lowest byte first, whatever the machine's own order: 1.0f has the bits 0x3f800000 and is
        // written as "0000803f".
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(static_cast<char>((bits >> shift) & 0xff));
        }
    }
    return QString::fromLatin1(bytes.toHex());
}

std::optional<CGRect> bytesRect(const QJsonValue& value) {
    // A missing key or a value that is not a string gives an empty string here, which the length
    // check turns away.
    const QByteArray hex = value.toString().toLatin1();
    // The digits are checked as well as the length because fromHex skips characters that are not
    // hex. One bad character would leave fewer than the 16 bytes that the loop below indexes.
    if (hex.size() != 32 || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    float fields[4];
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits = 0;
        // Goes from the last byte of each group to the first, undoing the order of rectBytes: 00
        // 00 80 3f builds up to 0x3f800000 again.
        for (int b = 3; b >= 0; --b) {
            bits = bits << 8 | static_cast<std::uint8_t>(bytes[i * 4 + b]);
        }
        fields[i] = std::bit_cast<float>(bits);
    }
    return CGRect{fields[0], fields[1], fields[2], fields[3]};
}

std::optional<CGRect> arrayRect(const QJsonValue& value) {
    const QJsonArray array = value.toArray();
    // Anything but an array, a missing key included, arrives here as an empty array and is refused
    // too.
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

// The hex when it is whole; the numbers otherwise, as files written before the hex have them.
std::optional<CGRect> frameAt(const QJsonObject& object, const QString& key) {
    if (auto exact = bytesRect(object.value(key + bytesSuffix))) {
        return exact;
    }
    return arrayRect(object.value(key));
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

SavedLayout StateFile::load() {
    QFile file(path());
    // No file simply means that nothing has been saved yet, so this case gives no warning.
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(stateLog, "kavex2-service: cannot read state file %s: %s", qUtf8Printable(path()),
                  qUtf8Printable(file.errorString()));
        return {};
    }
    // Text that is not valid JSON, or whose top level is not an object, ends up as an empty
    // object. Both frames then come out empty and the first warning below covers it.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    SavedLayout layout{frameAt(object, portraitKey), frameAt(object, landscapeKey)};
    if (!layout.portraitFrame && !layout.landscapeFrame) {
        qCWarning(stateLog, "kavex2-service: ignoring state file %s: no saved layout in it",
                  qUtf8Printable(path()));
    } else if (!layout.portraitFrame || !layout.landscapeFrame) {
        // Exactly one frame is missing here, so if the portrait one was read, the landscape key is
        // the one to name.
        qCWarning(stateLog, "kavex2-service: ignoring %s in state file %s: it holds no frame",
                  qUtf8Printable(layout.portraitFrame ? landscapeKey : portraitKey),
                  qUtf8Printable(path()));
    }
    return layout;
}

bool StateFile::save(const Layout& layout) {
    // mkpath also succeeds when the directory already exists, so this can run at every save.
    if (!QDir().mkpath(directory_)) {
        failed(QStringLiteral("cannot create %1").arg(directory_));
        return false;
    }
    QJsonObject object;
    object.insert(portraitKey, rectArray(layout.portraitFrame));
    object.insert(portraitKey + bytesSuffix, rectBytes(layout.portraitFrame));
    object.insert(landscapeKey, rectArray(layout.landscapeFrame));
    object.insert(landscapeKey + bytesSuffix, rectBytes(layout.landscapeFrame));
    const QByteArray contents = QJsonDocument(object).toJson();
    // encodeName gives the path in the bytes the file system uses. The contents are passed as
    // pointer and length into the local array, which lives until the call returns.
    const kavex::ReplaceResult result =
        kavex::replaceFile(QFile::encodeName(path()).toStdString(),
                           {contents.constData(), std::size_t(contents.size())});
    if (!result) {
        failed(QString::fromStdString(result.message()));
        return false;
    }
    // Ends a run of failures, so that failed() will log the next one again.
    failing_ = false;
    return true;
}

// Said once for a run of failures, not at every save of it: the next write that gets through
// makes the next failure worth saying again.
void StateFile::failed(const QString& why) {
    if (failing_) {
        return;
    }
    failing_ = true;
    qCWarning(stateLog,
              "kavex2-service: cannot write state file %s: %s; the layout is kept until the "
              "service stops",
              qUtf8Printable(path()), qUtf8Printable(why));
}

}  // namespace kavex2
