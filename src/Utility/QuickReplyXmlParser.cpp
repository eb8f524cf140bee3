/*
 * Streams through the XML once, turning group and message elements into nested maps and lists. A
 * start tag opens a group or message, character data collects in between, and the end tag of a
 * message files it under the current group. A group's messages reach its entry when the next group
 * starts or reading stops.
 */
#include "Utility/QuickReplyXmlParser.h"

#include <QVariantMap>
#include <QXmlStreamReader>

#include <optional>

namespace {

const QString kName = QStringLiteral("name");
const QString kContent = QStringLiteral("content");
const QString kCode = QStringLiteral("code");
const QString kItem = QStringLiteral("item");

} // namespace

bool QuickReplyXmlParser::parse(const QByteArray& data, QVariantList& result) {
    QXmlStreamReader reader(data);
    // Counted from the start of the result, so entries the caller already had there stay
    // untouched.
    std::optional<qsizetype> group; // index of the current group in the result
    // The current group's messages are gathered here and put into its entry once the group is done:
    // a list kept inside the entry would be copied whole for every message added to it.
    QVariantList content;
    const auto closeGroup = [&] {
        // Before the first group there is no entry to fill, and only the gathered list is reset.
        if (group) {
            QVariantMap entry = result[*group].toMap();
            entry.insert(kContent, content);
            result[*group] = entry;
        }
        content = QVariantList();
    };
    bool inMessage = false;
    QString text;
    QVariantMap item;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (reader.name() == u"FastReplyGroup") {
                closeGroup();
                QVariantMap entry;
                if (attributes.hasAttribute(kName)) {
                    entry.insert(kName, attributes.value(kName).toString());
                }
                // Inserted empty at once, so the key is present from the start.
                entry.insert(kContent, QVariantList());
                result.append(entry);
                group = result.size() - 1;
                // A group that starts inside an unfinished message drops that message.
                inMessage = false;
            } else if (reader.name() == u"message") {
                inMessage = true;
                text.clear();
                item.clear();
                if (attributes.hasAttribute(kCode)) {
                    item.insert(kCode, attributes.value(kCode).toString());
                }
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inMessage && !reader.isCDATA()) {
                // Appended, not assigned, since the reader may deliver one phrase in several
                // pieces, for instance around a comment or a CDATA block.
                text += reader.text();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (reader.name() == u"message" && inMessage) {
                item.insert(kItem, text);
                if (group) {
                    content.append(item);
                }
                inMessage = false;
            }
            break;
        default:
            break;
        }
    }
    // No further start tag closes the last group. This also runs after an error, so messages
    // completed before it are kept.
    closeGroup();
    return !reader.hasError();
}
