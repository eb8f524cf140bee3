#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace store {
class Context;
} // namespace store

// The automatic-reply document as other clients of the agent read it: one fixed
// text with the three replies' switches and texts filled in, no declaration and
// no line breaks. Reads the first row of each reply entity and creates none.
class AutoReplyXmlWriter {
public:
    // Nothing when a reply could not be read: a document written without it would publish that
    // reply as switched off and empty.
    static std::optional<QString> writeInString(const store::Context& context);
    // That text in UTF-8.
    static std::optional<QByteArray> writeInData(const store::Context& context);
    // The text as a double-quoted attribute value: markup characters and line
    // breaks and tabs become references, so they read back as they were.
    // Characters XML 1.0 does not allow (control characters, lone surrogates,
    // U+FFFE and U+FFFF) are left out: written, they would make the whole
    // document unreadable.
    static QString escapeAttribute(const QString& text);
    // Whether every character of the text can stand in the document.
    static bool isWritable(const QString& text);
};
