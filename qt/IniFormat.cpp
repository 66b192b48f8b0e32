// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/IniFormat.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringEncoder>
#include <QStringList>

namespace kavex::qt {

namespace {

// Turns a map of settings into the bytes of an INI file. The keys are first regrouped by section
// into a sorted map, then each section is written as a header followed by its key=value lines. A
// value passes through two stages: valueText gives it a text form that carries its type, such as
// "@Size(3 4)", and appendEscaped then makes that text fit for the file. The second stage chooses
// its escaping by the prefix the first one wrote, so the two must change together. Nothing is kept
// between calls.
constexpr char upperHex[] = "0123456789ABCDEF";

bool isHexDigit(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Section and key names: a slash becomes a backslash; anything but ASCII letters, digits and
// "_-." is written %XX, or %UXXXX above Latin-1.
QByteArray escapedKey(const QString& key) {
    QByteArray out;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xff) {
            // Two digits are enough up to 0xff: a space, 0x20, comes out as %20.
            out += '%';
            out += upperHex[c >> 4];
            out += upperHex[c & 0xf];
        } else {
            // Always four digits, highest first: U+20AC becomes %U20AC. A character beyond U+FFFF
            // is two UTF-16 units and so gives two such groups.
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += upperHex[(c >> shift) & 0xf];
            }
        }
    }
    return out;
}

// One value's text: control characters escaped C-style, a hex escape followed by a hex digit
// escapes that digit too, UTF-8 for the rest but in the binary forms (byte arrays and streamed
// variants), which escape everything from DEL up. Quoted when it holds a separator or starts or
// ends with a space.
void appendEscaped(const QString& text, QByteArray& out) {
    // The text alone decides this. A plain string that happens to begin this way is not mistaken
    // for one, because valueText has doubled its leading @.
    const bool binary = text.startsWith(QLatin1String("@ByteArray(")) ||
                        text.startsWith(QLatin1String("@Variant(")) ||
                        text.startsWith(QLatin1String("@DateTime("));
    // The buffer already holds the key and any earlier list items; the quotes below must enclose
    // this value only.
    const qsizetype start = out.size();
    bool quote = false;
    bool escapeHexDigit = false;
    // One encoder serves the whole value: it remembers a high surrogate until the low one arrives,
    // so a character split over two units still comes out as one UTF-8 sequence.
    QStringEncoder utf8(QStringEncoder::Utf8);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == ';' || c == ',' || c == '=') {
            quote = true;
        }
        // A reader would take the digit as part of the escape before it: U+0001 and then "a" must
        // give \x1\x61, not \x1a. The flag stays set here, so a whole run of hex digits is
        // escaped.
        if (escapeHexDigit && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
            case 0:
                out += "\\0";
                escapeHexDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += static_cast<char>(c);
                break;
            default:
                if (c <= 0x1f || (c >= 0x7f && binary)) {
                    out += "\\x" + QByteArray::number(c, 16);
                    escapeHexDigit = true;
                } else if (binary) {
                    out += static_cast<char>(c);
                } else {
                    out += QByteArray(utf8(QStringView(&qc, 1)));
                }
        }
    }
    // The size test keeps an empty value from being indexed; it is written as nothing at all.
    // Quotes inside the text already have their backslash, so only the outer pair is bare.
    if (quote || (start < out.size() && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// The serialised bytes become Latin-1 characters one for one, so appendEscaped sees each byte as a
// character from 0 to 255. The stream version is set explicitly because the byte layout depends on
// it. The form brings its own opening bracket.
QString streamed(const QVariant& value, const char* form, QDataStream::Version version) {
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(version);
        stream << value;
    }
    return QLatin1String(form) + QString::fromLatin1(bytes) + QLatin1Char(')');
}

QString valueText(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
            return QStringLiteral("@Invalid()");
        case QMetaType::QByteArray:
            return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) +
                   QLatin1Char(')');
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Float:
        case QMetaType::Double:
        case QMetaType::QKeySequence: {
            QString text = value.toString();
            // Tested before the @ is doubled: inside the wrapper a leading @ is no longer at the
            // front and needs no doubling.
            if (text.contains(QChar(0))) {
                return QStringLiteral("@String(") + text + QLatin1Char(')');
            }
            // A leading @ marks a typed value, so a real one is doubled: the string "@Size(1 2)"
            // goes out as "@@Size(1 2)".
            if (text.startsWith(QLatin1Char('@'))) {
                text.prepend(QLatin1Char('@'));
            }
            return text;
        }
        case QMetaType::QRect: {
            const QRect r = value.toRect();
            return QStringLiteral("@Rect(%1 %2 %3 %4)")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        }
        case QMetaType::QSize: {
            const QSize s = value.toSize();
            return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
        }
        case QMetaType::QPoint: {
            const QPoint p = value.toPoint();
            return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
        }
        case QMetaType::QDateTime:
            return streamed(value, "@DateTime(", QDataStream::Qt_5_6);
        // Every type without a form of its own ends here, a list nested inside another list
        // included.
        default:
            return streamed(value, "@Variant(", QDataStream::Qt_4_0);
    }
}

// List items are escaped one at a time, so each gets its own quotes and the separating commas stay
// outside them: the strings "a,b" and "c" give "a,b", c with only the first quoted.
void appendValue(const QVariant& value, QByteArray& out) {
    // A one-item variant list goes out whole, streamed; a string list of one is its one string.
    const bool list = value.typeId() == QMetaType::QStringList ||
                      (value.typeId() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        appendEscaped(valueText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    // An empty list is written just like an invalid value; the file does not tell them apart.
    if (items.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != 0) {
            out += ", ";
        }
        appendEscaped(valueText(items[i]), out);
    }
}

// The header of a section as written, the top level's included.
QByteArray header(const QString& section) {
    const QByteArray name = escapedKey(section);
    if (name.isEmpty()) {
        return "[General]";
    }
    // A section really named "general", in any case, must not merge with the top level. No escaped
    // name can look like this one, since escapedKey follows a % with a hex digit or U.
    if (name.compare("general", Qt::CaseInsensitive) == 0) {
        return "[%General]";
    }
    return '[' + name + ']';
}

}  // namespace

QByteArray iniFileContents(const QVariantMap& values) {
    // Sections in name order, the top level first, and the keys of each in order.
    QMap<QString, QVariantMap> sections;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Only the first slash divides: "a/b/c" is key "b/c" in section "a", and escapedKey then
        // writes the key as b\c. A key without a slash goes under the empty name, which sorts
        // before the others.
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        sections[section].insert(key, it.value());
    }
    QByteArray out;
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        // A blank line stands between sections, with none before the first.
        if (!out.isEmpty()) {
            out += '\n';
        }
        out += header(section.key()) + '\n';
        const QVariantMap& keys = section.value();
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            out += escapedKey(it.key()) + '=';
            appendValue(it.value(), out);
            out += '\n';
        }
    }
    return out;
}

}  // namespace kavex::qt
