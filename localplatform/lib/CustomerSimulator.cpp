#include "CustomerSimulator.h"

#include "MessageServer.h"

#include "platform/dispatch/Clock.h"

CustomerSimulator::CustomerSimulator(MessageServer& server, QString pin, QString app, QString agentPin)
    : server_(server), pin_(std::move(pin)), app_(std::move(app)), agentPin_(std::move(agentPin)) {}

namespace {

QString now() {
    return Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QJsonObject CustomerSimulator::exampleContent(const QString& type) {
    if (type == QLatin1String("text")) {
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

const QStringList& CustomerSimulator::kinds() {
    static const QStringList all{QStringLiteral("text"),  QStringLiteral("face"),  QStringLiteral("picture"),
                                 QStringLiteral("voice"), QStringLiteral("goods"), QStringLiteral("order")};
    return all;
}

void CustomerSimulator::setMedia(const QString& pictureUrl, const QString& voiceUrl, int voiceSeconds) {
    pictureUrl_ = pictureUrl;
    voiceUrl_ = voiceUrl;
    voiceSeconds_ = voiceSeconds;
}

std::pair<QString, QJsonObject> CustomerSimulator::body(const QString& kind, const QString& text) const {
    const auto words = [&](const char* fallback) {
        return text.isEmpty() ? QString::fromUtf8(fallback) : text;
    };
    if (kind == u"text") {
        return {kind, {{"content", words("你好，在吗？")}, {"style", ""}}};
    }
    if (kind == u"face") {
        return {QStringLiteral("text"),
                {{"content", words("好的") + QStringLiteral("#E-s01")}, {"style", ""}}};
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
        if (!voiceUrl_.isEmpty()) {
            content.insert("url", voiceUrl_);
            content.insert("duration", voiceSeconds_);
        }
        return {kind, content};
    }
    if (kind == u"goods") {
        return {QStringLiteral("link"),
                {{"url", "https://item.shop.example/100001.html"}, {"title", ""}, {"desc", ""}}};
    }
    if (kind == u"order") {
        return {QStringLiteral("text"),
                {{"content", words("这个订单什么时候发货？")},
                 {"style", ""},
                 {"chatinfo", QJsonObject{{"orderId", "20260105001"}}}}};
    }
    return {};
}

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

void CustomerSimulator::write(qint64 mid, const QString& type, const QJsonObject& content) {
    server_.push(chatMessage(mid, type, content));
}

void CustomerSimulator::readUpTo(qint64 mid, bool withApp) {
    QJsonObject item{{"send", pin_}, {"mid", mid}};
    if (withApp) {
        item.insert("app", app_);
    }
    server_.push({{"type", "msg_read_ack"},
                  {"ver", "4.1"},
                  {"from", QJsonObject{{"pin", pin_}, {"app", app_}}},
                  {"body", QJsonArray{item}}});
}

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
    server_.setHandler("chat_session_log",
                       [entries](MessageServerConnection& connection, const QJsonObject& request) {
                           connection.reply(request, QStringLiteral("chat_session_log"), entries);
                       });
}

void CustomerSimulator::withholdAcks(bool withhold) {
    server_.setOmitReply(QStringLiteral("chat_message"), withhold);
}

void CustomerSimulator::deliverTwice(bool twice) {
    server_.setDeliverTwice(twice);
}
