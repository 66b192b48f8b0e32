// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file as the store writes it is the file QSettings writes, byte for byte, so that
// files keep working both ways between versions.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <random>

#include "qt/IniFormat.h"
#include "qt/QtSettings.h"

namespace kavex::qt {
namespace {

// Runs the same settings through this program's writer and through a QSettings object, then
// compares the bytes, so the expected text comes from the installed Qt rather than from this
// source. Two tests hand a QVariantMap to iniFileContents and to writtenByQSettings, first with
// chosen values and then with random ones. The last test starts from file text instead: it changes
// one key through QtSettings in one copy and through QSettings in another, and contentsOf reads
// both back. In each of these paths the settings object must be gone or synchronised before its
// file is read.
QByteArray writtenByQSettings(const QVariantMap& values) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("KavexTuner.conf"));
    {
        // QSettings holds changes in memory and writes them out at the latest in its destructor,
        // so the inner block has to end before the file is opened below.
        QSettings settings(name, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it) {
            settings.setValue(it.key(), it.value());
        }
    }
    QFile file(name);
    // Nothing to write makes no file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the length from the view, not from a terminator, and copies the UTF-16 units unchecked.
// Embedded NULs and lone surrogates therefore reach the QString as they are.
QString fromUtf16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

TEST(IniFormat, WritesWhatQSettingsWritesForEachKindOfValue) {
    struct Case {
        const char* name;
        QVariantMap values;
    };
    // A \x escape swallows every hex digit after it, which is why some literals are split: "\x01"
    // "a" is two characters, "\x01a" would be one. The explicit lengths 3 and 6 keep NULs that
    // would otherwise end the text.
    const Case cases[] = {
        {"nothing", {}},
        {"the store's own keys",
         {{"run", 5},
          {"nag", -7},
          {"donated", true},
          {"helpShown10", false},
          {"nagInfo", QStringList{"OK", "Title", "A message, with commas", "Later", "Donate"}}}},
        {"lists",
         {{"empty", QStringList{}},
          {"one", QStringList{"x"}},
          {"two", QStringList{"", ""}},
          {"variants", QVariantList{1, "b", QByteArray("c")}},
          {"oneVariant", QVariantList{1}}}},
        {"escapes",
         {{"quotes", "\"a\" \\ b"},
          {"controls", fromUtf16(u"\x01"
                                 u"a\a\b\f\n\r\t\v\x1f"
                                 u"F\x7f")},
          {"nul", fromUtf16(std::u16string_view(u"a\0b", 3))},
          {"nulInList", QStringList{fromUtf16(std::u16string_view(u"a\0"
                                                                  u"1",
                                                                  3)),
                                    "c"}},
          {"separators", "a;b,c=d"},
          {"spaces", " both "},
          {"at", "@at"},
          {"atInList", QStringList{"@x", "y"}},
          {"unicode", fromUtf16(u"caf\u00e9 \u20ac \U0001F600")},
          {"loneSurrogate", fromUtf16(u"\xd800z")},
          {"empty", QString()}}},
        {"binary and geometry",
         {{"bytes", QByteArray("a\x7f\x80\xff"
                               "1\0",
                               6)},
          {"rect", QRect(1, -2, 3, 4)},
          {"size", QSize(5, 6)},
          {"point", QPoint(-7, 8)},
          {"time", QDateTime::fromMSecsSinceEpoch(1234567890123, Qt::UTC)},
          {"double", 0.1},
          {"map", QVariantMap{{"k", 1}}}}},
        {"groups and odd keys",
         {{"top", 1},
          {"zz/k", 1},
          {"a/b/c", 2},
          {"General/k", 3},
          {"general/j", 4},
          {QString::fromUtf8("caf\xc3\xa9 key%=;"), 5},
          {fromUtf16(u"g\u20ac/k"), 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(iniFileContents(c.values), writtenByQSettings(c.values));
    }
}

// Random strings from the characters that the format treats apart, in random lists and keys.
TEST(IniFormat, WritesWhatQSettingsWritesForRandomTexts) {
    // The NUL is added as a counted string because a literal converted from a pointer would stop
    // there. The last two units are the halves of one surrogate pair and are drawn separately, so
    // lone and swapped halves turn up as well.
    const std::u16string alphabet =
        std::u16string(u"aZ09fF_-.@ ;,=\"\\/%[]#\t\n\r\x01\x7f\u00e9\u20ac") +
        std::u16string(1, u'\0') + u"\xd83d\xde00";
    // The seed is fixed and numbers are reduced with % instead of a library distribution, so a
    // failing round comes back with the same number in the next run.
    std::mt19937 random(20261219);
    auto text = [&](int longest) {
        std::u16string chars;
        // The length runs from 0 to longest inclusive: text(8) takes a remainder of 9, which gives
        // 0 to 8 units.
        const int length = static_cast<int>(random() % static_cast<unsigned>(longest + 1));
        for (int i = 0; i < length; ++i) {
            chars.push_back(alphabet[random() % alphabet.size()]);
        }
        return fromUtf16(chars);
    };
    for (int round = 0; round < 200; ++round) {
        QVariantMap values;
        for (int k = 0; k < 4; ++k) {
            // A slash separates groups in a QSettings key, so drawn ones are removed and the only
            // slash left is the one added with the group below.
            QString key = text(8).remove(QLatin1Char('/'));
            // Reached when no character was drawn or all were slashes; QSettings does not accept
            // an empty key. A second "k" in one round replaces the first, so a map can hold fewer
            // than four entries.
            if (key.isEmpty()) {
                key = QStringLiteral("k");
            }
            // About a third of the keys go into group0, group1 or group2. The number is filled in
            // before the key is appended, so a percent sign in the key is not taken for a
            // placeholder.
            if (random() % 3 == 0) {
                key = QStringLiteral("group%1/").arg(random() % 3) + key;
            }
            if (random() % 2 == 0) {
                values.insert(key, text(12));
            } else {
                QStringList list;
                // Gives 0 to 3 entries, so empty lists and lists of one, which the format has to
                // tell from plain strings, are covered too.
                for (unsigned i = random() % 4; i > 0; --i) {
                    list.append(text(6));
                }
                values.insert(key, list);
            }
        }
        const QByteArray expected = writtenByQSettings(values);
        ASSERT_EQ(iniFileContents(values), expected) << "round " << round;
    }
}

// Missing files give a visible marker here, so that a failure tells them from empty ones.
QByteArray contentsOf(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// What the store reads back from a file is what it writes again: a file that QSettings wrote,
// changed in one key by the store, is the file QSettings makes of the same change.
TEST(IniFormat, AFileReadBackAndChangedInOneKeyIsWhatQSettingsMakesOfIt) {
    // Only the first text already has "run", so there the change replaces 41, while in the other
    // three it adds a key. Backslashes are doubled so that the escapes reach the file as text for
    // the parsers to decode.
    const QByteArray files[] = {
        "[General]\nrun=41\ndonated=true\n",
        "[General]\nnagInfo=OK, \"a,b\", \" lead\", @@at, \"x;y=z\", caf\xc3\xa9, \\x41\n"
        "one=only\nempty=@Invalid()\nnul=@String(a\\0\\x62), c\n\n[zz]\nk=1\n\n[%General]\nk=2\n",
        "[General]\nbytes=@ByteArray(a\\x7f\\x80)\nrect=@Rect(1 2 3 4)\nsize=@Size(5 6)\n"
        "v=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\x2\\0\\0\\0\\x1)\n",
        "; a comment\nloose=1\n[group]\nkey = spaced value \n",
    };
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.constData());
        QTemporaryDir ours;
        QTemporaryDir theirs;
        const QString ourFile = ours.filePath(QStringLiteral("KavexTuner.conf"));
        const QString theirFile = theirs.filePath(QStringLiteral("KavexTuner.conf"));
        for (const QString& name : {ourFile, theirFile}) {
            // The QFile closes at the end of each pass, so both copies are complete on disk before
            // a settings object opens them.
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        {
            QtSettings settings(ourFile);
            settings.setInteger("run", 42);
            ASSERT_TRUE(settings.synchronize());
        }
        {
            QSettings settings(theirFile, QSettings::IniFormat);
            settings.setValue(QStringLiteral("run"), 42);
        }
        EXPECT_EQ(contentsOf(ourFile), contentsOf(theirFile));
    }
}

}  // namespace
}  // namespace kavex::qt
