#pragma once

#include "platform/store/Entity.h"
#include "protocol/MessageKind.h"

#include <QImage>
#include <QSizeF>

#include <memory>

class QTextDocument;

class MessageExtendInfoDB;
class MessageTipDB;

namespace store {
class Context;
class Predicate;
class WriteContext;
} // namespace store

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
    // The row's MessageKind, set when the row is made; rows stored before it was kept have none, and
    // kind() derives theirs from the flags above, which every row keeps as well.
    std::optional<qint64> msgKind;
    // Not stored: msgContent holds only the start of a longer text (a list that shows only that read
    // it so); the whole text is read from the store when needed.
    bool msgContentCut = false;

    // The incoming row of the partner (the user of that pin key) under the server number, as
    // the unique index of incoming rows holds it: the duplicate test of an incoming message.
    // It states the index's own condition, since SQLite uses a partial index only for a
    // query that does; without it the test reads the partner's whole history.
    static store::Predicate incoming(const QString& partnerKey, qint64 mid);
    // The same of a partner whose row is at hand.
    static store::Predicate incoming(const store::Ref<UserDB>& partner, qint64 mid);
    // The rows of the partner's chat window (showMsg set), stated as the window's partial
    // index states it, so that opening a chat reads its window, not its whole history.
    static store::Predicate inWindow(const store::Ref<UserDB>& partner);
    // The partner's rows the agent has not read, stated as their partial index states it, so that marking
    // a chat read visits them alone, however long its history.
    static store::Predicate unread(const store::Ref<UserDB>& partner);

    // What the row is. A row stored without its kind, or as a text, is told by its flags and, when
    // given, its card (a card row is known as one only by its card).
    MessageKind kind(const MessageExtendInfoDB* card = nullptr) const;
    void setKind(MessageKind kind) { msgKind = qint64(kind); }

    // The user whose last message this is, the card and the tip of the row (inverses).
    std::optional<UserDB> userLastMessage(const store::Context& context) const;
    std::optional<MessageExtendInfoDB> extendInfo(const store::Context& context) const;
    std::optional<MessageTipDB> showTip(const store::Context& context) const;

    // How the row is drawn in a chat; sizes in points follow the screen width.
    int getTextStatus() const;
    // 0 file present, 1 loading, 2 never downloaded, 3 download tried without a file.
    int getPictureStatus() const;
    // 0 file present or idle, 1 loading.
    int getVoiceStatus() const;
    // Chat cell height; editMode leaves room for the selection mark.
    int getHeight(const store::Context& context, bool editMode) const;
    QSizeF getTipsSize(const store::Context& context) const;
    QSizeF getContentSize(const store::Context& context) const;
    // The bubble's content size for the message's text, styled and with its faces (not a big face); the
    // document is laid out in place.
    QSizeF getContentSize(QTextDocument& text) const;
    QSizeF getImageSize(const store::Context& context, bool editMode) const;
    // The picture at filePath; a null image when there is none.
    QImage getImage() const;
    std::unique_ptr<QTextDocument> generateTipsAttributedString(const store::Context& context) const;
    std::unique_ptr<QTextDocument> generateContentAttributedString(const store::Context& context) const;
    std::unique_ptr<QTextDocument> generateChatListDescAttributesString() const;
    static void replaceFaceString(QTextDocument& text);
    // Replaces the first shake code with the sender's shake notice.
    void replaceViberString(const store::Context& context, QTextDocument& text) const;
    bool sendByMyself(const store::Context& context) const;
    bool showName() const;
    bool isBigFace() const;
    // msgContent holds a goods-page address (http only: how a row is measured).
    bool isQwLinkModel() const;
    // msgContent holds a goods-page address written with http or https, either
    // case of the scheme's first letter: the rows that get a goods card.
    bool hasGoodsLink() const;
    // The selection mark of the chat's edit mode; in memory only, never stored.
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    // Shows the tip under the row when the row has none or a lower one; the tip points at the row either way.
    void addTipDB(store::WriteContext& context, MessageTipDB& tip);

private:
    bool selected_ = false;
};
