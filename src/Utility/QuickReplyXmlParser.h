#pragma once

#include <QByteArray>
#include <QVariantList>

// Reads a quick-reply document of the older format: each "FastReplyGroup"
// (attribute "name") appends {"name", "content": []} to the result, and each
// "message" (attribute "code", text the phrase) inside it appends {"code",
// "item"} to that group's "content". A missing attribute leaves its key out; a
// "message" outside any group is read and kept nowhere; CDATA blocks and other
// elements are skipped. No DTD is loaded and no external entity resolved.
class QuickReplyXmlParser {
public:
    // Whether the document was read to its end without error; what was read
    // before an error stays in the result.
    [[nodiscard]] static bool parse(const QByteArray& data, QVariantList& result);
};
