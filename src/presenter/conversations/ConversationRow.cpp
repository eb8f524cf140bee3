#include "presenter/conversations/ConversationRow.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageSummary.h"
#include "DBModel/UserDB.h"
#include "platform/store/Store.h"

#include <QTextDocument>

ConversationRow ConversationRow::read(const LastMessageDB& conversation, const store::Context& context) {
    ConversationRow row;
    row.id = conversation.id;
    row.unreadCount = conversation.unReadCount.value_or(0);
    row.msgDate = conversation.msgDate;
    row.filterName = conversation.filterName.value_or(QString());
    const std::optional<UserDB> partner = context.get(conversation.relationUser);
    if (partner) {
        row.partnerId = partner->id;
        row.lastMessageId = partner->lastMessage.id;
        row.partnerKey = partner->pin.value_or(QString());
        row.rawPin = partner->rawPin.value_or(QString());
        row.appID = partner->appID.value_or(QString());
        row.nick = partner->nick.value_or(QString());
        row.headImg = partner->headImg.value_or(QString());
        row.presence = partner->presence.value_or(0);
        row.partnerMark = partner->markState.value_or(0);
        row.isMate = partner->isMate();
    }
    // The summary is made of the first line alone: a message or draft of any
    // length costs the row that line, read, matched and drawn.
    if (conversation.isDraft.value_or(false)) {
        row.descFlag = 3;
        LastMessageDB shown = conversation;
        shown.draftContent = MessageSummary::summaryLine(conversation.draftContent.value_or(QString()));
        row.summary = shown.generateContentAttributedString()->toHtml();
        row.summaryIsRich = true;
        return row;
    }
    // Of the text, a start that holds the line at its longest (three bytes of
    // UTF-8 a character, and one character more) is read, never the rest.
    std::optional<MessageDB> last =
        partner ? context.getWithTextStart(partner->lastMessage.id, &MessageDB::msgContent,
                                           int(MessageSummary::kSummaryLength) * 3 + 4)
                : std::nullopt;
    if (!last) {
        return row;
    }
    row.descFlag = last->sendState.value_or(0);
    if (last->msgContent) {
        last->msgContent = MessageSummary::summaryLine(*last->msgContent);
    }
    if (const std::optional<QString> plain = MessageSummary::plainSummary(*last, context)) {
        row.summary = *plain;
    } else if (last->msgContent.value_or(QString()).contains(QStringLiteral("#A_"))) {
        row.summary = last->generateContentAttributedString(context)->toHtml();
        row.summaryIsRich = true;
    } else {
        row.summary = last->generateChatListDescAttributesString()->toHtml();
        row.summaryIsRich = true;
    }
    return row;
}
