/*
 * Builds the automatic-reply document from the store. Each reply entity is fetched and rendered by
 * the same template function, its text escaped on the way; the three elements are then joined in a
 * fixed order and, for upload, encoded as UTF-8. A failed read travels up through these steps as
 * an empty optional. isWritable uses the same character test as the escaping, so it tells
 * beforehand whether escaping would drop something.
 */
#include "LogicManager/AutoReplyXmlWriter.h"

#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "platform/store/Context.h"

namespace {

// The characters XML 1.0 allows (a lone surrogate, 0xD800 to 0xDFFF, is none of them): #x9, #xA, #xD,
// #x20-#xD7FF, #xE000-#xFFFD and #x10000-#x10FFFF.
bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Calls f(code point, UTF-16 units) for each character; a lone surrogate comes as itself.
template <class F> void forEachCharacter(const QString& text, F f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high surrogate forms a pair only with a low one right after it: D83D DE00 gives one
        // call with 0x1F600 and both units, and the extra ++i skips the second unit. The bounds
        // check keeps a high surrogate at the very end from reading past the text.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]), text.mid(i, 2));
            ++i;
        } else {
            f(char32_t(c.unicode()), QString(c));
        }
    }
}

// Nothing when the row could not be read; no row is a reply switched off and empty.
template <class E> std::optional<QString> element(const store::Context& context, const char* name) {
    const std::optional<std::vector<E>> rows = context.tryFetch(store::Fetch<E>{{}, {}, 1, std::nullopt});
    if (!rows) {
        return std::nullopt;
    }
    const E* row = rows->empty() ? nullptr : &rows->front();
    const bool enable = row && row->enable.value_or(false);
    const QString text = row ? row->msg.value_or(QString()) : QString();
    // The values go in through one arg call: chained calls would replace a "%3" that the agent
    // typed in his own reply text.
    return QStringLiteral("<%1 enable=\"%2\" content=\"%3\" />")
        .arg(QLatin1String(name), enable ? QStringLiteral("true") : QStringLiteral("false"),
             AutoReplyXmlWriter::escapeAttribute(text));
}

} // namespace

QString AutoReplyXmlWriter::escapeAttribute(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    forEachCharacter(text, [&](char32_t c, const QString& units) {
        // Each source character is looked at once, so the ampersand of a reference just added is
        // not escaped again: "A & B" becomes "A &amp; B" and no more.
        switch (c) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        // An XML parser turns a literal line break or tab inside an attribute value into a space;
        // a character reference survives that.
        case '\n':
            escaped += QStringLiteral("&#10;");
            break;
        case '\r':
            escaped += QStringLiteral("&#13;");
            break;
        case '\t':
            escaped += QStringLiteral("&#9;");
            break;
        default:
            if (isXmlCharacter(c)) {
                escaped += units;
            }
        }
    });
    return escaped;
}

bool AutoReplyXmlWriter::isWritable(const QString& text) {
    bool writable = true;
    // The walk cannot stop early, so the result is accumulated: one bad character keeps it false
    // for the rest. An empty text is writable.
    forEachCharacter(text, [&](char32_t c, const QString&) { writable = writable && isXmlCharacter(c); });
    return writable;
}

std::optional<QString> AutoReplyXmlWriter::writeInString(const store::Context& context) {
    const std::optional<QString> first = element<ReplyFirstDB>(context, "firstReplyMsg");
    const std::optional<QString> leave = element<ReplyLeaveDB>(context, "leaveReplyMsg");
    const std::optional<QString> mute = element<ReplyHuangDB>(context, "muteReplyMsg");
    if (!first || !leave || !mute) {
        return std::nullopt;
    }
    // The runs of spaces are part of the document as the agent's other clients write it.
    return QStringLiteral("<autoreply>") + QString(5, u' ') + *first + QString(20, u' ') + *leave +
           QString(20, u' ') + *mute + QString(17, u' ') + QStringLiteral("</autoreply>");
}

std::optional<QByteArray> AutoReplyXmlWriter::writeInData(const store::Context& context) {
    const std::optional<QString> text = writeInString(context);
    return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
}
