/*
 * Moves conversation bodies between JSON and objects; serialize reads JSON into the object and
 * deserialize builds JSON from it. Field tables pair keys with members, and one table can serve a
 * Qt object as well as a line read in place. A current chat body goes through readChatBody, where
 * "type" selects the content class, the content reads its keys from that same object, and the card
 * comes last. ChatMessageSubMsgModel::serialize and readLineBody both end in that template, so the
 * two paths share their order and stopping rules. The older forms have methods of their own,
 * because they nest objects or choose between keys.
 */
#include "protocol/ChatBodies.h"

#include "protocol/BodyFields.h"
#include "protocol/LineBodies.h"

using namespace Qt::StringLiterals;

namespace {

using Text = TextChatMessage;
// The two prompt entries are taken in but not written (Out::Never). "mt" is the reverse: its false
// flag keeps it out of the reading, so the member holds what this client set.
const Field<Text> textFields[] = {
    {"content"_L1, &Text::content},
    {"style"_L1, &Text::style},
    {"keyWordPrompt"_L1, &Text::keyWordPrompt, true, Out::Never},
    {"urlPrompMap"_L1, &Text::urlPrompMap, true, Out::Never},
    {"mt"_L1, &Text::mt, false},
};

using Picture = PictureChatMessage;
const Field<Picture> pictureFields[] = {
    {"url"_L1, &Picture::url},       {"width"_L1, &Picture::width},
    {"height"_L1, &Picture::height}, {"thumbnail"_L1, &Picture::thumbnail},
    {"mt"_L1, &Picture::mt, false},
};

using File = FileChatMessage;
const Field<File> fileFields[] = {
    {"url"_L1, &File::url},      {"fileType"_L1, &File::fileType}, {"md5"_L1, &File::md5},
    {"size"_L1, &File::size},    {"name"_L1, &File::name},         {"desc"_L1, &File::desc},
    {"mt"_L1, &File::mt, false},
};

using Voice = VoiceChatMessage;
const Field<Voice> voiceFields[] = {
    {"url"_L1, &Voice::url},
    {"duration"_L1, &Voice::duration},
    {"format"_L1, &Voice::format},
    {"mt"_L1, &Voice::mt, false},
};

using Video = VideoChatMessage;
const Field<Video> videoFields[] = {
    {"url"_L1, &Video::url},
    {"thumbnail"_L1, &Video::thumbnail},
    {"mt"_L1, &Video::mt, false},
};

using Location = LocationChatMessage;
const Field<Location> locationFields[] = {
    {"locationX"_L1, &Location::locationX},
    {"locationY"_L1, &Location::locationY},
    {"label"_L1, &Location::label},
    {"mt"_L1, &Location::mt, false},
};

using Link = LinkChatMessage;
const Field<Link> linkFields[] = {
    {"url"_L1, &Link::url},
    {"title"_L1, &Link::title},
    {"desc"_L1, &Link::desc},
    {"keyWordPrompt"_L1, &Link::keyWordPrompt, true, Out::Never},
    {"urlPrompMap"_L1, &Link::urlPrompMap, true, Out::Never},
    {"mt"_L1, &Link::mt, false},
};

// AckChatMessage has no deserialize of its own and falls back on the empty object of the base, so
// this table only matters for reading.
const Field<AckChatMessage> ackFields[] = {
    {"code"_L1, &AckChatMessage::code, true, Out::Never},
    {"msg"_L1, &AckChatMessage::msg, true, Out::Never},
};

// Out::Positive keeps the default "groupId" of 0 out of the written card.
const Field<ChatInfo> chatInfoFields[] = {
    {"price"_L1, &ChatInfo::price},
    {"pid"_L1, &ChatInfo::pid},
    {"wname"_L1, &ChatInfo::wname},
    {"imgurl"_L1, &ChatInfo::imgurl},
    {"orderId"_L1, &ChatInfo::orderId},
    {"venderId"_L1, &ChatInfo::venderId},
    {"groupId"_L1, &ChatInfo::groupId, true, Out::Positive},
};

// JSON keys are case-sensitive, so "D" and "d" fill two separate members.
const Field<ChatMsgText> msgTextFields[] = {
    {"D"_L1, &ChatMsgText::d},   {"d"_L1, &ChatMsgText::lower_d}, {"f"_L1, &ChatMsgText::f},
    {"fN"_L1, &ChatMsgText::fn}, {"pin"_L1, &ChatMsgText::pin},   {"r"_L1, &ChatMsgText::r},
};

using ShopAck = ShopMessageAckSubMsgModel;
const Field<ShopAck> shopAckFields[] = {
    {"datetime"_L1, &ShopAck::datetime},
    {"type"_L1, &ShopAck::type},
    {"mid"_L1, &ShopAck::mid},
};

// The older text forms carry line feeds as "#xD"; the session turns them back for the whole line.
QString withEncodedLineFeeds(const QString& text) {
    // replace works in place, hence the copy; "a\nb" becomes "a#xDb" and the caller's text stays
    // as it was.
    QString encoded = text;
    return encoded.replace(u'\n', "#xD"_L1);
}

} // namespace

std::shared_ptr<RealChatMessage> RealChatMessage::createChatMessage(MessageKind kind) {
    switch (kind) {
    case MessageKind::Text:
        return std::make_shared<TextChatMessage>();
    case MessageKind::Picture:
        return std::make_shared<PictureChatMessage>();
    case MessageKind::File:
        return std::make_shared<FileChatMessage>();
    case MessageKind::Voice:
        return std::make_shared<VoiceChatMessage>();
    case MessageKind::Video:
        return std::make_shared<VideoChatMessage>();
    case MessageKind::Location:
        return std::make_shared<LocationChatMessage>();
    case MessageKind::Link:
        return std::make_shared<LinkChatMessage>();
    case MessageKind::Ack:
        return std::make_shared<AckChatMessage>();
    case MessageKind::Shake:
    case MessageKind::GoodsCard:
    case MessageKind::OrderCard:
    case MessageKind::TransferTip:
        return nullptr;
    }
    // Reached only by a value that matches no case. With no default label above, a compiler that
    // checks switches can point out a new kind that was not handled.
    return nullptr;
}

std::shared_ptr<RealChatMessage> RealChatMessage::createChatMessage(const QString& type) {
    const std::optional<MessageKind> kind = messageKindOfType(type);
    return kind ? createChatMessage(*kind) : nullptr;
}

// Having no keys to read counts as success, so a content that does not override this does not stop
// the card from being read.
bool RealChatMessage::serialize(const QJsonObject&) {
    return true;
}

QJsonObject RealChatMessage::deserialize() const {
    return QJsonObject();
}

// Defines both directions from one table, so a key cannot be added to one and forgotten in the
// other. A new content class needs a table, a line below, a case in createChatMessage and a branch
// in readContentLine.
#define QW_CONTENT(Class, fields)                                                                            \
    bool Class::serialize(const QJsonObject& body) {                                                         \
        return readFields(body, *this, fields);                                                              \
    }                                                                                                        \
    QJsonObject Class::deserialize() const {                                                                 \
        return writeFields(*this, fields);                                                                   \
    }

QW_CONTENT(TextChatMessage, textFields)
QW_CONTENT(PictureChatMessage, pictureFields)
QW_CONTENT(FileChatMessage, fileFields)
QW_CONTENT(VoiceChatMessage, voiceFields)
QW_CONTENT(VideoChatMessage, videoFields)
QW_CONTENT(LocationChatMessage, locationFields)
QW_CONTENT(LinkChatMessage, linkFields)

bool AckChatMessage::serialize(const QJsonObject& body) {
    return readFields(body, *this, ackFields);
}

QW_TABLE_ITEM(ChatInfo, chatInfoFields)

bool ChatMsgText::serialize(const QJsonValue& value) {
    return readFields(value, *this, msgTextFields);
}

QJsonObject ChatMsgText::deserialize() const {
    QJsonObject out;
    // Only the member read from "D" goes out; a text that arrived under "d" stays in lower_d and
    // is not written.
    QwShopProtocolUtils::qwSetObject(withEncodedLineFeeds(d), "D"_L1, out);
    return out;
}

namespace {

// The content of a chat body read from a line read in place, by the content's own table.
bool readContentLine(RealChatMessage& content, const JsonLineValue& body) {
    // The virtual serialize takes only a QJsonObject, so the concrete class has to be found here
    // before its table can be used. The classes are siblings, none derived from another, so the
    // order of the tests does not matter.
    if (auto* c = dynamic_cast<TextChatMessage*>(&content))
        return readFields(body, *c, textFields);
    if (auto* c = dynamic_cast<PictureChatMessage*>(&content))
        return readFields(body, *c, pictureFields);
    if (auto* c = dynamic_cast<FileChatMessage*>(&content))
        return readFields(body, *c, fileFields);
    if (auto* c = dynamic_cast<VoiceChatMessage*>(&content))
        return readFields(body, *c, voiceFields);
    if (auto* c = dynamic_cast<VideoChatMessage*>(&content))
        return readFields(body, *c, videoFields);
    if (auto* c = dynamic_cast<LocationChatMessage*>(&content))
        return readFields(body, *c, locationFields);
    if (auto* c = dynamic_cast<LinkChatMessage*>(&content))
        return readFields(body, *c, linkFields);
    if (auto* c = dynamic_cast<AckChatMessage*>(&content))
        return readFields(body, *c, ackFields);
    // A content class without a branch above ends here and keeps its default values, though it
    // still counts as read.
    return true;
}

// The chat body from Qt's object or from a line read in place.
template <class Object> void readChatBody(ChatMessageSubMsgModel& self, const Object& object) {
    FieldReader reader(object);
    reader.text("type"_L1, self.type);
    // An unreadable "type" ends the reading before a content object is made or the untyped mark is
    // set.
    if (!reader.ok())
        return;
    // Tests for the key, not for an empty text: {"type": ""} keeps its empty type and is not
    // turned into an "ack". The default has to be in place before kind() is asked, since that
    // looks at the type member.
    self.untyped = !reader.contains("type"_L1);
    if (self.untyped)
        self.type = u"ack"_s;
    const std::optional<MessageKind> kind = self.kind();
    self.realChatMessage = kind ? RealChatMessage::createChatMessage(*kind) : nullptr;
    // A kind without content skips this block but still has its card read.
    if (self.realChatMessage) {
        bool read = false;
        // The choice is made at compile time because serialize does not accept a JsonLineValue and
        // readContentLine does not accept a QJsonObject.
        if constexpr (std::is_same_v<Object, QJsonObject>)
            read = self.realChatMessage->serialize(object);
        else
            read = readContentLine(*self.realChatMessage, object);
        // The content object stays in place after a failed read, but the card is not looked at.
        if (!read)
            return;
    }
    const auto card = object.value("chatinfo"_L1);
    // Only a missing key leaves chatinfo unset. A null card still creates an empty ChatInfo, which
    // deserialize then writes as an object. The result of reading the card is not used, as nothing
    // follows it.
    if (card.isUndefined())
        return;
    if constexpr (std::is_same_v<Object, QJsonObject>)
        self.chatinfo.emplace().serialize(card);
    else
        readFields(card, self.chatinfo.emplace(), chatInfoFields);
}

} // namespace

void ChatMessageSubMsgModel::serialize(const QJsonValue& body) {
    if (body.isObject())
        readChatBody(*this, body.toObject());
}

bool readLineBody(SubMessageModel& body, const JsonLineValue& value) {
    // Chat bodies, the bulk of what arrives, are read in place; the others are left to Qt.
    auto* chat = dynamic_cast<ChatMessageSubMsgModel*>(&body);
    if (!chat)
        return false;
    if (value.isObject())
        readChatBody(*chat, value);
    // True says the body was dealt with here, not that its values could be read: a value that is
    // no object leaves the chat body unchanged, just as serialize would.
    return true;
}

QJsonValue ChatMessageSubMsgModel::deserialize() const {
    // The content's keys go in first, so "type" and "chatinfo" are set on top of them in the same
    // object rather than in a nested one.
    QJsonObject out = realChatMessage ? realChatMessage->deserialize() : QJsonObject();
    QwShopProtocolUtils::qwSetObject(type, "type"_L1, out);
    if (chatinfo)
        out.insert("chatinfo"_L1, chatinfo->deserialize());
    return out;
}

void ChatSubMsgModel::serialize(const QJsonValue& body) {
    if (!body.isObject())
        return;
    const QJsonObject object = body.toObject();
    const QJsonValue text = object.value("msgtext"_L1);
    // msgtext is created as soon as the key is present, whatever its value. If reading it fails,
    // "t" is not read and keeps its earlier value, 1 in a new object.
    if (!text.isUndefined() && !msgtext.emplace().serialize(text))
        return;
    FieldReader(object).integer("t"_L1, t);
}

QJsonValue ChatSubMsgModel::deserialize() const {
    QJsonObject out;
    if (msgtext)
        out.insert("msgtext"_L1, msgtext->deserialize());
    out.insert("t"_L1, t);
    return out;
}

void SendWebMsgSubMsgModel::serialize(const QJsonValue& body) {
    if (!body.isObject())
        return;
    const QJsonObject object = body.toObject();
    FieldReader reader(object);
    reader.integer("pid"_L1, pid);
    const QJsonValue text = object.value("msgtext"_L1);
    // Stricter than the "chat" form: a "msgtext" that is not an object leaves the member unset.
    // fail() passes a nested failure on to the reader, so the ok() test before the card sees it.
    if (reader.ok() && text.isObject() && !msgtext.emplace().serialize(text))
        reader.fail();
    reader.integer("kind"_L1, kind);
    reader.integer("duration"_L1, duration);
    const QJsonValue card = object.value("chatinfo"_L1);
    if (reader.ok() && card.isObject() && !chatinfo.emplace().serialize(card))
        reader.fail();
    reader.text("keyWordPrompt"_L1, keyWordPrompt);
    // Only an object is accepted here, while the text and link contents keep whatever value came.
    if (object.value("urlPrompMap"_L1).isObject())
        reader.value("urlPrompMap"_L1, urlPrompMap);
}

// The prompt members are read but have no part in what is written.
QJsonValue SendWebMsgSubMsgModel::deserialize() const {
    QJsonObject out;
    if (pid >= 1)
        out.insert("pid"_L1, pid);
    if (msgtext)
        out.insert("msgtext"_L1, msgtext->deserialize());
    out.insert("kind"_L1, kind);
    if (duration >= 1)
        out.insert("duration"_L1, duration);
    if (chatinfo)
        out.insert("chatinfo"_L1, chatinfo->deserialize());
    return out;
}

void SendStsMsgSubMsgModel::serialize(const QJsonValue& body) {
    // toObject gives an empty object for a body of another type, so the test below covers that
    // case as well as a missing "msg".
    const QJsonValue msg = body.toObject().value("msg"_L1);
    if (!msg.isObject())
        return;
    FieldReader reader(msg.toObject());
    // Presence decides, not content: {"d": "", "D": "x"} gives an empty text. deserialize writes
    // "d" in either case, so a text received under "D" goes out under the other key.
    reader.text(reader.contains("d"_L1) ? "d"_L1 : "D"_L1, msg_d);
    reader.text("r"_L1, msg_r);
    reader.text("g"_L1, msg_g);
    reader.text("b"_L1, msg_b);
    reader.text("f"_L1, msg_f);
    reader.text("s"_L1, msg_s);
}

QJsonValue SendStsMsgSubMsgModel::deserialize() const {
    QJsonObject msg;
    QwShopProtocolUtils::qwSetObject(withEncodedLineFeeds(msg_d), "d"_L1, msg);
    QwShopProtocolUtils::qwSetObject(msg_r, "r"_L1, msg);
    QwShopProtocolUtils::qwSetObject(msg_g, "g"_L1, msg);
    QwShopProtocolUtils::qwSetObject(msg_b, "b"_L1, msg);
    QwShopProtocolUtils::qwSetObject(msg_f, "f"_L1, msg);
    QwShopProtocolUtils::qwSetObject(msg_s, "s"_L1, msg);
    // "msg" is inserted even when none of its keys were set.
    return QJsonObject{{"msg"_L1, msg}};
}

QW_TABLE_BODY(ShopMessageAckSubMsgModel, shopAckFields)
