#include "LogicManager/AutoReplyXmlWriter.h"

#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "platform/store/Context.h"

namespace {

template <class E> QString element(const store::Context& context, const char* name) {
    const std::optional<E> row = context.first<E>();
    const bool enable = row && row->enable.value_or(false);
    const QString text = row ? row->msg.value_or(QString()) : QString();
    return QStringLiteral("<%1 enable=\"%2\" content=\"%3\" />")
        .arg(QLatin1String(name), enable ? QStringLiteral("true") : QStringLiteral("false"),
             AutoReplyXmlWriter::escapeAttribute(text));
}

} // namespace

QString AutoReplyXmlWriter::escapeAttribute(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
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
            escaped += c;
        }
    }
    return escaped;
}

QString AutoReplyXmlWriter::writeInString(const store::Context& context) {
    // The runs of spaces are part of the document as the agent's other clients write it.
    return QStringLiteral("<autoreply>") + QString(5, u' ') +
           element<ReplyFirstDB>(context, "firstReplyMsg") + QString(20, u' ') +
           element<ReplyLeaveDB>(context, "leaveReplyMsg") + QString(20, u' ') +
           element<ReplyHuangDB>(context, "muteReplyMsg") + QString(17, u' ') +
           QStringLiteral("</autoreply>");
}

QByteArray AutoReplyXmlWriter::writeInData(const store::Context& context) {
    return writeInString(context).toUtf8();
}
