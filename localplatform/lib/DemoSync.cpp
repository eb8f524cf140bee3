#include "DemoSync.h"

#include "DemoShop.h"
#include "DemoTransfer.h"
#include "MessageServer.h"

#include <QJsonValue>

#include <memory>

namespace {

QJsonObject noticeType(qint64 type, const QString& name, const QString& subName, const QString& icon) {
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("msgName"), name},
                       {QStringLiteral("subMsgName"), subName},
                       {QStringLiteral("icon"), icon}};
}

QJsonObject bodyOf(const QJsonObject& request) {
    return request.value(QStringLiteral("body")).toObject();
}

} // namespace

QJsonArray DemoSync::noticeTypes(const QString& pictureBase) {
    const auto picture = [&](const char* served, const char* elsewhere) {
        return pictureBase.isEmpty() ? QStringLiteral("https://img.shop.example/") + QLatin1String(elsewhere)
                                     : pictureBase + QStringLiteral("/img/") + QLatin1String(served);
    };
    return {noticeType(1, QStringLiteral("店铺公告"), QStringLiteral("平台与店铺的通知"),
                       picture("notice_shop.png", "notice.png")),
            noticeType(2, QStringLiteral("订单消息"), QStringLiteral("下单、发货与退款"),
                       picture("notice_order.png", "order.png")),
            noticeType(3, QStringLiteral("统一通知"), QStringLiteral("来自各业务线"),
                       picture("notice_unified.png", "unified.png"))};
}

QJsonArray DemoSync::filterWords() {
    return {QStringLiteral("加微信"), QStringLiteral("私下交易"), QString()};
}

QJsonArray DemoSync::blacklist() {
    return {QJsonObject{{QStringLiteral("pin"), QStringLiteral("Spammer01")},
                        {QStringLiteral("nickname"), QStringLiteral("广告号")},
                        {QStringLiteral("app"), QStringLiteral("waimai")}},
            QJsonObject{{QStringLiteral("pin"), QStringLiteral("rude02")},
                        {QStringLiteral("nickname"), QStringLiteral("骂人的")},
                        {QStringLiteral("app"), QStringLiteral("waimai")}}};
}

QJsonObject DemoSync::blacklistPush(const QJsonArray& list) {
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("all_black_list")},
        {QStringLiteral("ver"), QStringLiteral("4.1")},
        {QStringLiteral("from"), QJsonObject{{QStringLiteral("pin"), QLatin1String(DemoShop::kServerPin)},
                                             {QStringLiteral("app"), QStringLiteral("waimai")}}},
        {QStringLiteral("body"), list},
    };
}

void DemoSync::install(MessageServer& server, const QString& pictureBase) {
    server.setHandler(
        QStringLiteral("get_new_notice_type"),
        [pictureBase](MessageServerConnection& connection, const QJsonObject& request) {
            const bool current = bodyOf(request).value(QStringLiteral("dataVersion")).toString() ==
                                 QLatin1String(kNoticeTypesVersion);
            connection.reply(
                request, QStringLiteral("get_new_notice_type"),
                QJsonObject{{QStringLiteral("isLastVersion"), current ? 1 : 0},
                            {QStringLiteral("dataVersion"), QLatin1String(kNoticeTypesVersion)},
                            {QStringLiteral("data"), current ? QJsonArray() : noticeTypes(pictureBase)}});
        });
    server.answer(QStringLiteral("get_notice_type"), QStringLiteral("get_notice_type"),
                  QJsonObject{{QStringLiteral("notices"), noticeTypes(pictureBase)}});
    server.answer(QStringLiteral("filter_key_word"), QStringLiteral("filter_key_word"),
                  QJsonObject{{QStringLiteral("content"), filterWords()}});
    auto list = std::make_shared<QJsonArray>(blacklist());
    server.setHandler(QStringLiteral("all_black_list"),
                      [list](MessageServerConnection& connection, const QJsonObject& request) {
                          connection.reply(request, QStringLiteral("all_black_list"), *list);
                      });
    server.setHandler(QStringLiteral("push_into_blacklist"), [list](MessageServerConnection& connection,
                                                                    const QJsonObject& request) {
        const QJsonObject body = bodyOf(request);
        const QString pin = body.value(QStringLiteral("pin")).toString();
        const QString app = body.value(QStringLiteral("app")).toString();
        for (const QJsonValue& entry : *list) {
            if (entry[QStringLiteral("pin")].toString().compare(pin, Qt::CaseInsensitive) == 0 &&
                entry[QStringLiteral("app")].toString() == app) {
                connection.reply(
                    request, QStringLiteral("failure"),
                    QJsonObject{{QStringLiteral("code"), 1},
                                {QStringLiteral("msg"), QString::fromUtf8(kAlreadyBlack)},
                                {QStringLiteral("type"), QStringLiteral("push_into_blacklist")}});
                return;
            }
        }
        const QJsonObject entry{{QStringLiteral("pin"), pin},
                                {QStringLiteral("nickname"), body.value(QStringLiteral("nickname"))},
                                {QStringLiteral("app"), app}};
        list->append(entry);
        connection.reply(request, QStringLiteral("push_into_blacklist"), entry);
        connection.send(blacklistPush(*list));
    });
    server.answer(QStringLiteral("set_user_info"), QStringLiteral("ack"),
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("set_user_info")}});
    server.answer(QStringLiteral("set_sys_setting"), QStringLiteral("ack"),
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("set_sys_setting")}});
    DemoTransfer::install(server);
}
