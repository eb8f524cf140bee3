/*
 * Streams through an automatic-reply document and saves each reply element in a store write of its
 * own. Nothing is rolled back across elements: a failed write or a syntax error ends the parse
 * with false, while rows stored earlier keep their new values.
 */
#include "LogicManager/AutoReplyXmlParser.h"

#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"

#include <QXmlStreamReader>

namespace {

template <class E> bool storeReply(store::Store& store, bool enable, const QString& msg) {
    return store.write([&](store::WriteContext& w) {
        E row = w.firstOrCreate<E>();
        row.msg = msg;
        // A switch without a text is stored as off: enable="true" with content="" gives enable
        // false, and the empty msg replaces any older text.
        row.enable = enable && !msg.isEmpty();
        w.update(row);
    });
}

} // namespace

bool AutoReplyXmlParser::parse(store::Store& store, const QByteArray& data) {
    if (data.size() > kMaxDocumentBytes) {
        Log::info(QStringLiteral("自动回复文档过大:%1 字节").arg(data.size()));
        return false;
    }
    QXmlStreamReader reader(data);
    // Entities declared in a document's own DTD are not expanded either: a text
    // comes out of its attribute as written or the element is not read.
    reader.setEntityExpansionLimit(0);
    while (!reader.atEnd()) {
        // A syntax error comes back as an Invalid token and makes atEnd() true, so the loop ends
        // and hasError() below tells a broken document from a finished one.
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        const bool enable = attributes.value(QStringLiteral("enable")) == QStringLiteral("true");
        const QString msg = attributes.value(QStringLiteral("content")).toString();
        // Elements with other names, the root among them, leave this true and are passed over.
        bool stored = true;
        if (name == QStringLiteral("firstReplyMsg")) {
            stored = storeReply<ReplyFirstDB>(store, enable, msg);
        } else if (name == QStringLiteral("leaveReplyMsg")) {
            stored = storeReply<ReplyLeaveDB>(store, enable, msg);
        } else if (name == QStringLiteral("muteReplyMsg")) {
            stored = storeReply<ReplyHuangDB>(store, enable, msg);
        }
        if (!stored) {
            Log::info(QStringLiteral("自动回复保存失败:%1").arg(name));
            return false;
        }
    }
    if (reader.hasError()) {
        Log::info(QStringLiteral("自动回复文档有误:%1 (第 %2 行)")
                      .arg(reader.errorString())
                      .arg(reader.lineNumber()));
        return false;
    }
    return true;
}
