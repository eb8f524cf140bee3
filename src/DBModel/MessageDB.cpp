#include "DBModel/MessageDB.h"

#include "DBModel/UserDB.h"

const store::EntityInfo<MessageDB>& MessageDB::info() {
    static const store::EntityInfo<MessageDB> info(
        {
            store::field("msgIdLL", &MessageDB::msgIdLL),
            store::field("subMsgId", &MessageDB::subMsgId),
            store::field("msgTmpId", &MessageDB::msgTmpId),
            store::field("msgType", &MessageDB::msgType),
            store::field("msgContent", &MessageDB::msgContent),
            store::field("msgDate", &MessageDB::msgDate),
            store::field("sendState", &MessageDB::sendState),
            store::field("readed", &MessageDB::readed),
            store::field("showMsg", &MessageDB::showMsg),
            store::field("msgReady", &MessageDB::msgReady),
            store::field("isPicture", &MessageDB::isPicture),
            store::field("isVoice", &MessageDB::isVoice),
            store::field("isLink", &MessageDB::isLink),
            store::field("isTransferMsg", &MessageDB::isTransferMsg),
            store::field("isTransferTip", &MessageDB::isTransferTip),
            store::field("mediaUrl", &MessageDB::mediaUrl),
            store::field("filePath", &MessageDB::filePath),
            store::field("picWidth", &MessageDB::picWidth),
            store::field("picHeight", &MessageDB::picHeight),
            store::field("downloadNumber", &MessageDB::downloadNumber),
            store::field("loadPercent", &MessageDB::loadPercent),
            store::field("voiceTotleSecond", &MessageDB::voiceTotleSecond),
            store::field("playVoiceSecond", &MessageDB::playVoiceSecond),
            store::field("sender", &MessageDB::sender),
            store::field("toUser", &MessageDB::toUser),
            store::field("showOwner", &MessageDB::showOwner),
        },
        {
            {"MessageDB_incoming", {"showOwner", "msgIdLL"}, true, "msgIdLL != 0 AND subMsgId IS NOT 1"},
            {"MessageDB_chat", {"showOwner", "msgDate", "msgIdLL", "subMsgId"}, false, ""},
            {"MessageDB_msgTmpId", {"msgTmpId"}, false, ""},
        },
        true);
    return info;
}
