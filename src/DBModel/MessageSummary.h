#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class MessageDB;

namespace store {
class Context;
} // namespace store

// The line a conversation list shows for a message, by the message's kind.
namespace MessageSummary {

// The summary shows one line of the row's width: no more than this many characters of a message are
// ever laid out for it, however long it is.
inline constexpr qsizetype kSummaryLength = 512;
// The text up to its first line end (where the summary's patterns stop), at most kSummaryLength
// characters and never half a character.
QString summaryLine(QStringView text);
// The summary of the message's first line (summaryLine) as plain text (pictures, voice, big faces,
// links, transfer tips), or nothing when it is drawn with faces: the rules look at that line only.
std::optional<QString> plainSummary(const MessageDB& message, const store::Context& context);

} // namespace MessageSummary
