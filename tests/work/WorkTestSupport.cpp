/*
 * Builds a canned plugin-list answer as JSON and puts it in place for the work-centre tests.
 * prepareWorkCentre sets two flags in the standard user defaults, then hands pluginList's bytes to
 * the test's services as the reply for the list path. The list is built on those services' own
 * base URL, so the addresses made from it lead back to the same services.
 */
#include "WorkTestSupport.h"

#include "HttpServices.h"
#include "platform/defaults/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace worktest {

namespace {

// The load flag goes out as the number 1 or 0, not as a JSON boolean. The description repeats the
// name, and config_args and icon_url are present but empty.
QJsonObject plugin(qint64 id, const QString& name, qint64 position, qint64 category, const QString& startArgs,
                   const QString& url, bool load, qint64 sort) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("start_args"), startArgs},
            {QStringLiteral("config_args"), QString()},
            {QStringLiteral("request_url"), url},
            {QStringLiteral("icon_url"), QString()},
            {QStringLiteral("position_id"), position},
            {QStringLiteral("category_id"), category},
            {QStringLiteral("desc"), name},
            {QStringLiteral("load"), load ? 1 : 0},
            {QStringLiteral("sort"), sort}};
}

} // namespace

QByteArray pluginList(const QString& base) {
    // Entries 11 and 12 share this address and are told apart by start_args, consult_today against
    // order_today.
    const QString stat = base + QStringLiteral("/plugin/stat");
    // The sort values restart with each run of ids: 1 to 3 over 11 to 13, 1 to 5 over 21 to 25, 1
    // and 2 over 31 and 32. A new entry needs the next value of its own run.
    const QJsonArray list{
        plugin(11, QStringLiteral("今日咨询"), 1, 6, QStringLiteral("consult_today"), stat, true, 1),
        plugin(12, QStringLiteral("今日订单"), 1, 6, QStringLiteral("order_today"), stat, true, 2),
        // No server answers here: the tile keeps "--".
        plugin(13, QStringLiteral("退款数"), 2, 6, QStringLiteral("refund"),
               QStringLiteral("http://127.0.0.1:1/x"), false, 3),
        plugin(21, QStringLiteral("订单管理"), 1, 1, QStringLiteral("orderManage"), QString(), true, 1),
        plugin(22, QStringLiteral("网页插件"), 1, 3, QString(),
               base + QStringLiteral("/web/plugin?from=wc&x=a b"), true, 2),
        plugin(23, QStringLiteral("外部应用"), 1, 2, QStringLiteral("app{ios:qwtest://open?id=1}tail"),
               QString(), true, 3),
        plugin(24, QStringLiteral("隐藏插件"), 1, 3, QString(), base + QStringLiteral("/web/plugin"), false,
               4),
        plugin(25, QStringLiteral("经营概况"), 1, 1, QStringLiteral("surveyOverview"), QString(), false, 5),
        plugin(31, QStringLiteral("客户备注"), 2, 1, QStringLiteral("customerRemark"), QString(), true, 1),
        plugin(32, QStringLiteral("订单查询"), 2, 3, QStringLiteral("cpin,skuId,orderId"),
               base + QStringLiteral("/web/plugin"), true, 2),
    };
    // The code is the string "1", not a number, and the list sits under data.
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("1")},
                                     {QStringLiteral("msg"), QStringLiteral("成功")},
                                     {QStringLiteral("data"), list}})
        .toJson(QJsonDocument::Compact);
}

void prepareWorkCentre(HttpServices& services) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("teachWorkCenter1"), true);
    defaults.setBool(QStringLiteral("teachWorkCenter2"), true);
    // The base URL is read once, here. If it changed after this call, the addresses inside the
    // reply would still carry the old one.
    services.setReply(QStringLiteral("/pluginapi/getList"), pluginList(services.baseUrl()));
}

} // namespace worktest
