#pragma once

#include "protocol/SubMessageModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

class MsgReadRecvAckItem;

// One end of a message.
class MessageSourceModel {
public:
    MessageSourceModel() = default;
    // Reads "app" and "pin" ("clientType" is not read); a missing "app" takes the default application id
    // of the waiter flag, a present but empty one stays empty.
    explicit MessageSourceModel(const QJsonObject& dictionary);

    // {"app", "clientType", "pin"}, each only when present and not empty.
    QJsonObject deserialize() const;
    // Lower-cases pin in place and returns app immediately followed by it: the key of stored users.
    QString getAppPin();

    QString pin;
    QString app;
    QString clientType;
};

// The envelope of every protocol message.
class MessageModel {
public:
    // A new envelope: version "4.1"; "from" with an empty pin, the default application id and client type
    // "ios"; "to" with an empty pin and the default application id.
    MessageModel();

    // Reads one message text (a JSON object) into the fields. A text that is not a JSON object leaves the
    // initial values; a value of the wrong kind ends the reading there, keeping the fields read before.
    void serialize(const QString& text);
    // The same for a JSON object already parsed.
    void serialize(const QJsonObject& object);
    // Parses one received line (UTF-8 JSON, framing already removed) into a new envelope. A line that
    // gives no envelope (not JSON, not an object, or a fault within the envelope itself: nested too deep,
    // a control character in its number, a key of its own written twice or with escapes) gives one
    // without a type, and a line whose envelope is read only in part (a value of the wrong kind) one with
    // the fields read before; each is logged as a warning by the reason and its size in bytes, never by
    // its text. A line with any other fault, in the envelope or outside it, is refused (oversized).
    static std::shared_ptr<MessageModel> fromLine(const QByteArray& utf8);
    static std::shared_ptr<MessageModel> fromJson(const QJsonObject& object);

    // Gives the envelope a new id (QwShopProtocolUtils::createUUID) and returns its JSON text (compact, so
    // it holds no line feed). "mid", "gid" and "datetime" are never written; empty texts are left out.
    QString deserialize();
    // As deserialize(), as UTF-8 followed by one line feed: the line to write, the same text as Qt's
    // compact text of toJson(). When trace is given, it receives the line as logged: without the line
    // feed, the value of every secret key masked.
    QByteArray toLine(QString* trace = nullptr);
    // As toLine(), under the given id instead of a new one.
    QByteArray toLine(const QString& id, QString* trace);
    // The JSON object as it would be written, with the current messageId (no new id).
    QJsonObject toJson() const;

    // An address read from value when it is a JSON object, nullptr otherwise.
    static std::shared_ptr<MessageSourceModel> createSourceModel(const QJsonValue& value);

    // The waiter flag: chooses the default application id ("vu.ruvozi" when set, "im.waiter" when not)
    // and the initial client type of the "auth" body. Set once before any message is built or read.
    static void isYqWaiter(bool waiter);
    static bool yqWaiter();
    static QString defaultAppId();

    // The body as class T, or nullptr when there is none or it is of another class.
    template <class T> std::shared_ptr<T> body() const { return std::dynamic_pointer_cast<T>(subMsgModel); }

    QString aid;       // "aid": session id
    QString type;      // "type": message type text
    QString messageId; // "id": client message id; a reply carries the id of its request
    QString version;   // "ver": protocol version
    qint64 mid = 0;    // "mid": server message number (read, never written)
    // A "mid" past the signed 64-bit range refuses the message: mid stays 0, the id is cleared, and the
    // dispatcher hands it only to the handlers of refused messages. refusedMid is then its JSON text as
    // it came (a number's digits as they stood in the line, a text with its quotes), however the line
    // was read.
    bool midRefused = false;
    QByteArray refusedMid;
    // A line that carries more than a message may, or what no message may, is refused the same way: an
    // identifier longer than kMaxIdentifier characters (a pin or application id of "from" or "to", the
    // text of "mid" however the line is read, "gid"), a time longer than kMaxDatetime, or a line with a
    // fault of JsonLineReader (a bound passed, a control character in a text) outside its envelope or in
    // a part of it other than its number (then its body is not read). Its envelope is read as it came, so
    // that it can be acknowledged under it. No
    // pin, application id, message number, group id or time of the platform comes near the bounds (a time
    // is "yyyy-MM-dd HH:mm:ss").
    static constexpr qsizetype kMaxIdentifier = 256;
    static constexpr qsizetype kMaxDatetime = 64;
    bool oversized = false;
    // Refused for its number or for an identifier too long: handed only to the handlers of refused messages.
    bool refused() const { return midRefused || oversized; }
    QString gid;                              // "gid" (read, never written)
    QString datetime;                         // "datetime": server time (read, never written)
    std::shared_ptr<MessageSourceModel> from; // "from"
    std::shared_ptr<MessageSourceModel> to;   // "to"
    std::shared_ptr<SubMessageModel>
        subMsgModel; // "body": nullptr for header-only messages and unknown types

    // While the message is handled with its group: the group's receive acknowledgements, which leave
    // together as one line once the group's save has committed. Null while it is handled on its own.
    std::shared_ptr<QList<MsgReadRecvAckItem>> groupReceipts;
};
