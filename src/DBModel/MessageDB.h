#pragma once

#include "platform/store/Entity.h"

class UserDB;

// One row of a chat.
class MessageDB {
public:
    static constexpr const char* entityName = "MessageDB";
    static const store::EntityInfo<MessageDB>& info();

    store::ObjectId id = 0;
    std::optional<qint64> msgIdLL;   // server number "mid"; 0 until acknowledged and for local rows
    std::optional<qint64> subMsgId;  // 1 for a card row, 2 for the message it came with, nil otherwise
    std::optional<QString> msgTmpId; // client id
    std::optional<qint64> msgType;   // own rows: 1 sent by the agent, 2 first reply, 3 away or hung-up reply
    std::optional<QString> msgContent; // text with face codes; a link keeps its address here
    std::optional<QDateTime> msgDate;  // message time
    std::optional<qint64> sendState;   // own rows: 0 sent, 1 sending, 2 failed; media: 1 while downloading
    std::optional<bool> readed;        // read by the agent
    std::optional<bool> showMsg;       // inside the window the chat screen pages through
    std::optional<bool> msgReady;      // complete; the chat screen lists only ready rows
    std::optional<bool> isPicture;
    std::optional<bool> isVoice;
    std::optional<bool> isLink;
    std::optional<qint64> isTransferMsg; // 1 for a transfer note made locally
    std::optional<bool> isTransferTip;   // a transfer note shown as a tip
    std::optional<QString> mediaUrl;     // remote address of the picture or voice clip
    std::optional<QString> filePath;     // local file of the picture or voice clip
    std::optional<double> picWidth;
    std::optional<double> picHeight;
    std::optional<qint64> downloadNumber;   // downloads of the media started
    std::optional<qint64> loadPercent;      // upload or download progress in percent
    std::optional<qint64> voiceTotleSecond; // length of a voice clip in seconds
    std::optional<qint64> playVoiceSecond;  // seconds played of the clip now playing
    store::Ref<UserDB> sender;              // who sent the row; inverse UserDB::messageSender
    store::Ref<UserDB> toUser;              // to whom; inverse UserDB::messageRecer
    store::Ref<UserDB> showOwner;           // the partner whose chat shows the row; inverse UserDB::messages
};
