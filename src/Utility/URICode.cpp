/*
 * Escapes and unescapes text for HTML and for URI components. The HTML pair shares one entity
 * table and works on UTF-16 units, while the URI pair works on UTF-8 bytes, because one character
 * may span several percent escapes. Both decoders go through the input once and never rescan what
 * they have written.
 */
#include "Utility/URICode.h"

#include "Utility/NSString_Extensions.h"

#include <QByteArray>

#include <array>
#include <utility>

namespace {

// Read in both directions. No entity is the beginning of another, so the order of the rows does
// not affect which one matches.
const std::array<std::pair<QChar, QLatin1StringView>, 5> entities = {{
    {u' ', QLatin1StringView("&nbsp;")},
    {u'"', QLatin1StringView("&quot;")},
    {u'&', QLatin1StringView("&amp;")},
    {u'<', QLatin1StringView("&lt;")},
    {u'>', QLatin1StringView("&gt;")},
}};

// The numeric entities the codec knows; any other number reads as a space.
QString numericEntity(int number) {
    switch (number) {
    case 123:
        return QStringLiteral("{");
    case 125:
        return QStringLiteral("}");
    case 133:
        return QStringLiteral("...");
    case 146:
        return QStringLiteral("'");
    case 147:
    case 148:
        return QStringLiteral("\"");
    case 151:
        return QStringLiteral("-");
    default:
        return QStringLiteral(" ");
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting this bit folds upper-case letters to lower case: 'A' (0x41) becomes 'a' (0x61).
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

QString URICode::escapeHTML(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        bool replaced = false;
        for (const auto& [character, entity] : entities) {
            if (c == character) {
                out.append(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out.append(c);
        }
    }
    return out;
}

QString URICode::unescapeHTML(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out.append(text[i++]);
            continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        bool replaced = false;
        for (const auto& [character, entity] : entities) {
            // Only the input is matched, so "&amp;lt;" gives "&lt;" and not "<".
            if (rest.startsWith(entity)) {
                out.append(character);
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced && rest.startsWith(u"&#")) {
            qsizetype end = 2;
            // isDigit also accepts digits of other scripts; the limit of 128 leaves only 0 to 9.
            while (end < rest.size() && rest[end].isDigit() && rest[end].unicode() < 128) {
                ++end;
            }
            // Needs at least one digit and the closing semicolon, so "&#;" and "&#123" are copied
            // as they stand. A number too large for an int converts to 0 and so reads as a space.
            if (end > 2 && end < rest.size() && rest[end] == u';') {
                out.append(numericEntity(rest.mid(2, end - 2).toInt()));
                i += end + 1;
                replaced = true;
            }
        }
        if (!replaced) {
            out.append(text[i++]);
        }
    }
    return out;
}

QString URICode::escapeURIComponent(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

std::optional<QString> URICode::unescapeURIComponent(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Both digits must lie inside the text, so the last "%" in "100%" is copied.
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            const int high = hexDigit(bytes[i + 1]);
            const int low = hexDigit(bytes[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    // Decoded only once all bytes are together: "%E4%B8%AD" is three bytes of a single character.
    return NSString_Extensions::fromUtf8Strict(out);
}
