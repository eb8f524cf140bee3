#include "DBModel/MessageSummary.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageTipDB.h"
#include "platform/log/Log.h"
#include "platform/store/Context.h"

#include <unicode/regex.h>

#include <memory>

namespace {

// Steps of ICU's match engine a summary's pattern may take (about a few
// milliseconds), as in the local search. Its input is one bounded line, so only
// a pathological line comes near it.
constexpr int32_t kMatchTimeLimit = 20;

icu::UnicodeString unicode(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromUnicode(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

std::unique_ptr<icu::RegexPattern> compile(const QString& regex, bool ignoreCase) {
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        unicode(regex), ignoreCase ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    return U_SUCCESS(status) ? std::move(pattern) : nullptr;
}

void logTimeOut(UErrorCode status) {
    if (status == U_REGEX_TIME_OUT) {
        Log::info(QStringLiteral("summary: the pattern is too slow; the line is shown as it is"));
    }
}

// Whether the pattern matches somewhere in the line; no when it cannot tell in time.
bool contains(const QString& line, const QString& regex, bool ignoreCase = false) {
    const auto pattern = compile(regex, ignoreCase);
    if (!pattern) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = unicode(line);
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return false;
    }
    matcher->setTimeLimit(kMatchTimeLimit, status);
    const bool found = matcher->find(0, status);
    logTimeOut(status);
    return U_SUCCESS(status) && found;
}

// The line with every match replaced; the line itself when the pattern cannot run in time.
QString replaceAll(const QString& line, const QString& regex, const QString& replacement,
                   bool ignoreCase = false) {
    const auto pattern = compile(regex, ignoreCase);
    if (!pattern) {
        return line;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = unicode(line);
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return line;
    }
    matcher->setTimeLimit(kMatchTimeLimit, status);
    const icu::UnicodeString out = matcher->replaceAll(unicode(replacement), status);
    logTimeOut(status);
    return U_SUCCESS(status) ? fromUnicode(out) : line;
}

// The characters ICU's "." does not match: where a line of the summary's patterns ends.
bool isLineEnd(QChar c) {
    switch (c.unicode()) {
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

const QString kLinkPattern = QStringLiteral(R"((((https?|ftp|file)+://)|(www\.)).*)");

// A text's first line with its big faces and links in words; nothing when it is drawn as it is.
std::optional<QString> textSummary(const QString& line) {
    if (contains(line, QStringLiteral("#E-[bj]"))) {
        return replaceAll(line, QStringLiteral("#E-.*"), QStringLiteral("[表情]"));
    }
    if (contains(line, kLinkPattern, true)) {
        return replaceAll(line, kLinkPattern, QStringLiteral("[链接]"), true);
    }
    return std::nullopt;
}

} // namespace

namespace MessageSummary {

QString summaryLine(QStringView text) {
    const qsizetype limit = std::min(text.size(), kSummaryLength);
    qsizetype end = 0;
    while (end < limit && !isLineEnd(text[end])) {
        ++end;
    }
    if (end > 0 && end < text.size() && text[end - 1].isHighSurrogate()) {
        --end;
    }
    return text.first(end).toString();
}

std::optional<QString> plainSummary(const MessageDB& message, const store::Context& context) {
    switch (message.kind()) {
    case MessageKind::Picture:
        return QStringLiteral("[图片]");
    case MessageKind::Voice:
        return QStringLiteral("[语音]");
    case MessageKind::TransferTip: {
        const QString line = summaryLine(message.msgContent.value_or(QString()));
        if (std::optional<QString> text = textSummary(line)) {
            return text;
        }
        if (contains(line, QStringLiteral("#A_"))) {
            return std::nullopt;
        }
        const std::optional<MessageTipDB> tip = message.showTip(context);
        if (tip && !tip->tipContent.value_or(QString()).isEmpty()) {
            return summaryLine(*tip->tipContent);
        }
        return std::nullopt;
    }
    // Their text says what they are: a link's address, a placeholder, a nudge in words.
    case MessageKind::Text:
    case MessageKind::Link:
    case MessageKind::Shake:
    case MessageKind::File:
    case MessageKind::Video:
    case MessageKind::Location:
    case MessageKind::Ack:
    case MessageKind::GoodsCard:
    case MessageKind::OrderCard:
        return textSummary(summaryLine(message.msgContent.value_or(QString())));
    }
    return std::nullopt;
}

} // namespace MessageSummary
