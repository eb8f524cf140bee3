#pragma once

#include "protocol/MessageKind.h"
#include "protocol/SubMessageModel.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// Bodies that carry conversation content: the current chat form with its typed contents and chat-info
// card, the older forms "chat", "send_web_msg" and "send_sts_msg", and "shop_message_ack".

// The typed content of a chat body; its keys stand in the body object beside "type" and "chatinfo".
class RealChatMessage {
public:
    virtual ~RealChatMessage() = default;
    // A new content object for the chat body of that kind, or nullptr for a kind whose body carries
    // no content ("shake") and the kinds no body carries.
    static std::shared_ptr<RealChatMessage> createChatMessage(MessageKind kind);
    // The same by the body's "type" text; nullptr for a type this client does not know.
    static std::shared_ptr<RealChatMessage> createChatMessage(const QString& type);

    // Reads the content keys of the chat body; false when a value stopped the reading.
    virtual bool serialize(const QJsonObject& body);
    // The content's written keys; the base writes nothing.
    virtual QJsonObject deserialize() const;

    qint64 mt = 1; // message kind, written as "mt" by every content but "ack"
};

class TextChatMessage : public RealChatMessage {
public:
    bool serialize(const QJsonObject& body) override;
    QJsonObject deserialize() const override; // "content", "style", "mt"

    QString content; // faces as inline codes
    QString style;
    QString keyWordPrompt;
    QJsonValue urlPrompMap{
        QJsonValue::Undefined}; // address prompts, an object as received (kept whatever came)
};

class PictureChatMessage : public RealChatMessage {
public:
    bool serialize(const QJsonObject& body) override;
    QJsonObject deserialize() const override;

    QString url;
    quint64 width = 0;
    quint64 height = 0;
    QString thumbnail;
};

class FileChatMessage : public RealChatMessage {
public:
    bool serialize(const QJsonObject& body) override;
    QJsonObject deserialize() const override;

    QString url;
    QString fileType;
    QString md5;
    qint64 size = 0;
    QString name;
    QString desc;
};

class VoiceChatMessage : public RealChatMessage {
public:
    bool serialize(const QJsonObject& body) override;
    QJsonObject deserialize() const override;

    QString url;
    qint64 duration = 0; // clip length
    QString format;
};

class VideoChatMessage : public RealChatMessage {
public:
    bool serialize(const QJsonObject& body) override;
    QJsonObject deserialize() const override;

    QString url;
    QString thumbnail;
};

class LocationChatMessage : public RealChatMessage {
public:
    bool serialize(const QJsonObject& body) override;
    QJsonObject deserialize() const override;

    QString locationX;
    QString locationY;
    QString label;
};

class LinkChatMessage : public RealChatMessage {
public:
    bool serialize(const QJsonObject& body) override;
    QJsonObject deserialize() const override; // "url", "title", "desc", "mt"

    QString url;
    QString title;
    QString desc;
    QString keyWordPrompt;
    QJsonValue urlPrompMap{QJsonValue::Undefined};
};

// The content of a chat body without "type"; writes nothing.
class AckChatMessage : public RealChatMessage {
public:
    bool serialize(const QJsonObject& body) override;

    qint64 code = 0;
    QString msg;
};

// The chat-info card: the goods or order the customer is looking at.
class ChatInfo {
public:
    // Reads only from an object (anything else leaves the card empty); false when a value stopped it.
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const; // texts when not empty, "groupId" only when 1 or more

    QString price;
    QString pid;
    QString wname;
    QString imgurl;
    QString orderId;
    QString venderId;
    qint64 groupId = 0;
};

// The text part of "chat" and "send_web_msg" (object under "msgtext").
class ChatMsgText {
public:
    bool serialize(const QJsonValue& value);
    // {"D": d with every line feed as "#xD"}; the other fields are never written.
    QJsonObject deserialize() const;

    QString d;       // "D"
    QString lower_d; // "d"
    QString f;
    QString fn; // "fN"
    QString pin;
    QString r;
};

// "chat_message", and through its subclasses "staff_message", "chat_leave_msg" and "leave_msg".
class ChatMessageSubMsgModel : public SubMessageModel {
public:
    // "type" (a missing key gives "ack"), then the content that type selects, then "chatinfo".
    void serialize(const QJsonValue& body) override;
    // The content's keys, then "type" and "chatinfo".
    QJsonValue deserialize() const override;

    QString
        type; // content kind: "text", "image", "file", "voice", "video", "location", "link", "ack", "shake"
    // The kind "type" names; nothing for a type this client does not know.
    std::optional<MessageKind> kind() const { return messageKindOfType(type); }
    std::shared_ptr<RealChatMessage> realChatMessage; // nullptr for "shake" and unknown kinds
    std::optional<ChatInfo> chatinfo;
    // The body had no "type" (read as an "ack" all the same): it names no kind, which a log says as it is.
    bool untyped = false;
};

class StaffMessageSubMsgModel : public ChatMessageSubMsgModel {};
class LeaveMessageSubMsgModel : public ChatMessageSubMsgModel {};

// "chat": the older text form.
class ChatSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    std::optional<ChatMsgText> msgtext;
    qint64 t = 1;
};

// "send_web_msg": an older form.
class SendWebMsgSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    std::optional<ChatMsgText> msgtext;
    std::optional<ChatInfo> chatinfo;
    qint64 pid = 0;      // written only when 1 or more
    qint64 kind = 0;     // written always
    qint64 duration = 0; // written only when 1 or more
    QString keyWordPrompt;
    QJsonValue urlPrompMap{QJsonValue::Undefined};
};

// "send_sts_msg": a colleague's text in the older form, {"msg": {...}}.
class SendStsMsgSubMsgModel : public SubMessageModel {
public:
    // Reads "d", else "D", and "r", "g", "b", "f", "s" inside "msg" when it is an object.
    void serialize(const QJsonValue& body) override;
    // Always {"msg": {...}}; "d" with every line feed as "#xD".
    QJsonValue deserialize() const override;

    QString msg_d;
    QString msg_r;
    QString msg_g;
    QString msg_b;
    QString msg_f;
    QString msg_s;
};

// "shop_message_ack": the server's acknowledgement of a presence switch, heartbeat or blacklisting.
class ShopMessageAckSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString datetime;
    QString type; // type text of the acknowledged request
    qint64 mid = 0;
};
