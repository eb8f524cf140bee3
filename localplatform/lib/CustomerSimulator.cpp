/*
 * Builds the protocol messages of one simulated customer and hands them to the message server. A
 * kind of message is first turned into a wire type and content, then wrapped with sender,
 * receiver, number and time, and delivered to the current agent. A counter per kind rotates
 * through the demo data, so repeated messages differ where the data offers several entries. Read
 * receipts, history entries and server switches are here too, for playing the other parts of a
 * conversation.
 */
#include "CustomerSimulator.h"

#include "DemoData.h"
#include "MessageServer.h"

#include "platform/dispatch/Clock.h"

using namespace Qt::StringLiterals;

CustomerSimulator::CustomerSimulator(MessageServer& server, QString pin, QString app, QString agentPin)
    : server_(server), pin_(std::move(pin)), app_(std::move(app)), agentPin_(std::move(agentPin)) {}

namespace {

// Taken from the platform's Clock rather than the system time, so messages follow whatever that
// clock says.
QString now() {
    return Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// One complete content per wire type, without the type itself. body() starts from the image and
// voice examples and replaces only some fields; an unknown type gives an empty object.
QJsonObject CustomerSimulator::exampleContent(const QString& type) {
    if (type == QLatin1String("text")) {
        // The text is escaped twice: undone once, "&amp;lt;" becomes "&lt;", and undone again it
        // becomes "<".
        return {{"content", "你好 &amp;lt; 在吗"}, {"style", ""}};
    }
    if (type == QLatin1String("image")) {
        return {{"url", "http://127.0.0.1:1/p/1.jpg"}, {"width", 320}, {"height", 240}, {"thumbnail", ""}};
    }
    if (type == QLatin1String("voice")) {
        return {{"url", "http://127.0.0.1:1/v/1.spx"}, {"duration", 7}, {"format", "spx"}};
    }
    if (type == QLatin1String("file")) {
        return {{"url", "http://127.0.0.1:1/f/1.pdf"}, {"name", "单据.pdf"}, {"size", 1024}};
    }
    if (type == QLatin1String("video")) {
        return {{"url", "http://127.0.0.1:1/m/1.mp4"}, {"thumbnail", ""}};
    }
    if (type == QLatin1String("location")) {
        return {{"locationX", "39.9"}, {"locationY", "116.4"}, {"label", "北京"}};
    }
    if (type == QLatin1String("link")) {
        return {{"url", "http://127.0.0.1:1/item/1.html"}, {"title", ""}, {"desc", ""}};
    }
    return {};
}

// These are the names that body() handles. ControlService checks against this list before sending,
// so a new kind has to be added in both places.
const QStringList& CustomerSimulator::kinds() {
    static const QStringList all{QStringLiteral("text"),    QStringLiteral("face"),
                                 QStringLiteral("bigface"), QStringLiteral("picture"),
                                 QStringLiteral("voice"),   QStringLiteral("goods"),
                                 QStringLiteral("product"), QStringLiteral("order")};
    return all;
}

// An empty address leaves the example address in use; voiceSeconds counts only together with a
// voice address.
void CustomerSimulator::setMedia(const QString& pictureUrl, const QString& voiceUrl, int voiceSeconds) {
    pictureUrl_ = pictureUrl;
    voiceUrl_ = voiceUrl;
    voiceSeconds_ = voiceSeconds;
}

namespace {

// The n-th entry of a list, going round; the fallback for an empty list.
QString nth(const QJsonArray& list, int n, const char* fallback) {
    // With three entries, n = 4 gives entry 1. The empty case must be caught first, since n % 0 is
    // undefined.
    return list.isEmpty() ? QString::fromUtf8(fallback) : list.at(n % list.size()).toString();
}

// A missing key gives an empty array rather than an error, and nth() then uses its fallback.
QJsonArray words(const char* kind) {
    return DemoData::data()[u"customerWords"_s][QLatin1String(kind)].toArray();
}

// The demo goods' ids, in the order of their numbers.
QStringList goodsIds() {
    return DemoData::data()[u"products"_s].toObject().keys();
}

// The numbers of the demo orders of this customer; of the whole shop when he has none.
QStringList ordersOf(const QString& pin) {
    // Both lists are filled in one pass, and pins are compared without regard to case.
    QStringList own;
    QStringList all;
    for (const QJsonValue& order : DemoData::data()[u"orders"_s].toArray()) {
        all.append(order[u"orderId"_s].toString());
        if (order[u"customer"_s].toString().compare(pin, Qt::CaseInsensitive) == 0) {
            own.append(order[u"orderId"_s].toString());
        }
    }
    return own.isEmpty() ? all : own;
}

} // namespace

// Returns the wire type and content for a kind; an empty type means that the kind is unknown.
// Several kinds share the wire type "text" and differ in their content alone.
std::pair<QString, QJsonObject> CustomerSimulator::body(const QString& kind, const QString& text) const {
    // The count moves on with every call, also when the caller gives the text, and each kind has
    // its own. The first call for a kind sees 0, the second 1, and so picks the next entry.
    const int n = sent_[kind]++;
    // The caller's text wins; only an empty one is replaced by the n-th demo phrase.
    const auto said = [&](const char* list, const char* fallback) {
        return text.isEmpty() ? nth(words(list), n, fallback) : text;
    };
    const auto plain = [](const QString& content) {
        return QJsonObject{{"content", content}, {"style", ""}};
    };
    if (kind == u"text") {
        return {kind, plain(said("text", "你好，在吗？"))};
    }
    if (kind == u"face") {
        // The customer's own words get a face of the face table.
        return {QStringLiteral("text"),
                plain(text.isEmpty() ? said("face", "好的#E-微笑") : text + QStringLiteral("#E-微笑"))};
    }
    if (kind == u"bigface") {
        // A big face travels alone: the whole text is its code.
        return {QStringLiteral("text"), plain(nth(words("bigface"), n, "#E-b01"))};
    }
    if (kind == u"picture") {
        QJsonObject content = exampleContent(QStringLiteral("image"));
        if (!pictureUrl_.isEmpty()) {
            content.insert("url", pictureUrl_);
        }
        return {QStringLiteral("image"), content};
    }
    if (kind == u"voice") {
        QJsonObject content = exampleContent(QStringLiteral("voice"));
        // Address and duration are replaced together, so the stated length belongs to the
        // recording that the address names.
        if (!voiceUrl_.isEmpty()) {
            content.insert("url", voiceUrl_);
            content.insert("duration", voiceSeconds_);
        }
        return {kind, content};
    }
    if (kind == u"goods") {
        // A goods-item address, whose link information the agent's app asks for.
        const QString id = nth(QJsonArray::fromStringList(goodsIds()), n, "100001");
        return {QStringLiteral("link"),
                {{"url", QStringLiteral("https://%1/%2.html").arg(QLatin1String(kGoodsPageHost), id)},
                 {"title", ""},
                 {"desc", ""}}};
    }
    if (kind == u"product") {
        // Words about the goods the customer is looking at: the chat information names them.
        const QString id = nth(QJsonArray::fromStringList(goodsIds()), n, "100001");
        QJsonObject content = plain(said("product", "这个还有货吗？"));
        // The goods id travels beside the text, not in it, so it is sent even when the caller
        // chose the words.
        content.insert("chatinfo", QJsonObject{{"pid", id}});
        return {QStringLiteral("text"), content};
    }
    if (kind == u"order") {
        const QString id = nth(QJsonArray::fromStringList(ordersOf(pin_)), n, "20260105001");
        QJsonObject content = plain(said("order", "这个订单什么时候发货？"));
        content.insert("chatinfo", QJsonObject{{"orderId", id}});
        return {QStringLiteral("text"), content};
    }
    return {};
}

// The type goes inside the body, over any "type" the content already has, while the outer type is
// always chat_message.
QJsonObject CustomerSimulator::chatMessage(qint64 mid, const QString& type,
                                           const QJsonObject& content) const {
    QJsonObject body = content;
    body.insert("type", type);
    return {{"type", "chat_message"},
            {"ver", "4.1"},
            {"mid", mid},
            {"datetime", now()},
            {"from", QJsonObject{{"pin", pin_}, {"app", app_}}},
            {"to", QJsonObject{{"pin", agentPin_}, {"app", "vu.ruvozi"}}},
            {"body", body}};
}

// The server number is chosen by the caller, so writing the same number again is possible and
// nothing here prevents it.
void CustomerSimulator::write(qint64 mid, const QString& type, const QJsonObject& content) {
    server_.deliver(agentPin_, chatMessage(mid, type, content));
}

// Tells the agent that this customer has read up to the given number. The body is an array with
// one entry, and withApp decides whether that entry names the customer's application; the sender
// outside it always does.
void CustomerSimulator::readUpTo(qint64 mid, bool withApp) {
    QJsonObject item{{"send", pin_}, {"mid", mid}};
    if (withApp) {
        item.insert("app", app_);
    }
    server_.pushTo(agentPin_, {{"type", "msg_read_ack"},
                               {"ver", "4.1"},
                               {"from", QJsonObject{{"pin", pin_}, {"app", app_}}},
                               {"body", QJsonArray{item}}});
}

// Unlike a live message, the content fields lie at the top level with no inner body, and the
// number is a string instead of a JSON number. fromAgent only swaps sender and receiver.
QJsonObject CustomerSimulator::historyItem(qint64 mid, const QString& type, const QJsonObject& content,
                                           bool fromAgent) const {
    const QJsonObject customer{{"pin", pin_}, {"app", app_}};
    const QJsonObject agent{{"pin", agentPin_}, {"app", "vu.ruvozi"}};
    QJsonObject item = content;
    item.insert("type", type);
    item.insert("mid", QString::number(mid));
    item.insert("datetime", now());
    item.insert("from", fromAgent ? agent : customer);
    item.insert("to", fromAgent ? customer : agent);
    return item;
}

void CustomerSimulator::serveSessionLog(const QJsonArray& items) {
    QJsonArray entries;
    for (const auto& item : items) {
        entries.append(QJsonObject{{"message", item}});
    }
    // The entries are captured by value, so the handler does not depend on this simulator still
    // existing. Every session log request gets the same whole list, whatever range or customer it
    // asks for.
    server_.setHandler("chat_session_log",
                       [entries](MessageServerConnection& connection, const QJsonObject& request) {
                           connection.reply(request, QStringLiteral("chat_session_log"), entries);
                       });
}

// Set on the server without naming this customer, so it is not limited to his messages;
// ControlService uses the same switch. The same holds for delivering twice.
void CustomerSimulator::withholdAcks(bool withhold) {
    server_.setOmitReply(QStringLiteral("chat_message"), withhold);
}

void CustomerSimulator::deliverTwice(bool twice) {
    server_.setDeliverTwice(twice);
}
