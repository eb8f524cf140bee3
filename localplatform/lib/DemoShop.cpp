/*
 * Answers what a signed-in agent asks about the organisation, his own presence and his shop, and
 * builds the notices that are pushed to him. install() registers these handlers and then
 * DemoDirectory's search. An "org_new" request goes from the group's id through subtree(), or to
 * the large team, and on to DemoDirectory::page(). The three notice builders share push(), which
 * puts one common envelope around their different bodies.
 */
#include "DemoShop.h"

#include "DemoData.h"
#include "DemoDirectory.h"
#include "MessageServer.h"
#include "platform/dispatch/Clock.h"

#include <QJsonArray>

namespace {

// The pin is read as Latin-1, one byte a character, so it must stay plain; the nickname is a
// QString because it can hold Chinese characters.
QJsonObject colleague(const char* pin, const QString& nickname) {
    return QJsonObject{{QStringLiteral("pin"), QLatin1String(pin)}, {QStringLiteral("nickname"), nickname}};
}

// The "users" and "group" keys are present even when empty, so a group without sub-groups carries
// an empty list. The type is a digit sent as text.
QJsonObject group(qint64 id, const QString& name, const char* type, const QJsonArray& users,
                  const QJsonArray& children = {}) {
    return QJsonObject{{QStringLiteral("groupid"), id},
                       {QStringLiteral("groupname"), name},
                       {QStringLiteral("groupType"), QLatin1String(type)},
                       {QStringLiteral("users"), users},
                       {QStringLiteral("group"), children},
                       {QStringLiteral("version"), 1}};
}

// The group of that id within the tree, with everything under it; an empty object when none.
QJsonObject subtree(const QJsonObject& tree, qint64 id) {
    if (tree.value(QStringLiteral("groupid")).toInteger() == id) {
        return tree;
    }
    for (const QJsonValue& child : tree.value(QStringLiteral("group")).toArray()) {
        // An empty object means the group is not in this branch, and the loop goes on to the next
        // child. Looking for 30, the search passes the shop (1), enters after-sales (20) and finds
        // the night shift there.
        if (const QJsonObject found = subtree(child.toObject(), id); !found.isEmpty()) {
            return found;
        }
    }
    return {};
}

// Every time in this file is read from Clock and written in this one form, with a 24-hour clock
// and padded digits, such as 2026-01-06 09:05:03.
QString now() {
    return Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The message names no recipient: the agent is given when it is pushed, as DemoCustomers does with
// pushTo(). The mid identifies the notice, so two different notices must not share one.
QJsonObject push(const char* type, qint64 mid, const QJsonObject& body) {
    return QJsonObject{
        {QStringLiteral("type"), QLatin1String(type)},
        {QStringLiteral("ver"), QStringLiteral("4.1")},
        {QStringLiteral("mid"), mid},
        {QStringLiteral("datetime"), now()},
        {QStringLiteral("from"), QJsonObject{{QStringLiteral("pin"), QLatin1String(DemoShop::kServerPin)},
                                             {QStringLiteral("app"), QLatin1String(DemoShop::kMateApp)}}},
        {QStringLiteral("body"), body},
    };
}

} // namespace

// Besides the tree, the agent's shop ("get_waiter_info") and his own presence ("status").
void DemoShop::install(MessageServer& server) {
    server.setHandler(
        QStringLiteral("org_new"), [](MessageServerConnection& connection, const QJsonObject& request) {
            const QJsonObject asked = request.value(QStringLiteral("body")).toObject();
            // A "param" that is missing or not a number reads as 0. No group has that id, so the
            // answer is the empty group below.
            const qint64 groupId = asked.value(QStringLiteral("param")).toInteger();
            // The large team has to be checked before the tree, because subtree() would find its
            // listing there, which has no members.
            const QJsonObject found = groupId == DemoDirectory::kLargeGroup
                                          ? DemoDirectory::largeGroup()
                                          : subtree(organisationTree(), groupId);
            // An unknown id is answered as well, with a group of that id that has no name and no
            // members, so the request does not go without a reply.
            QJsonObject reply{
                {QStringLiteral("type"), QStringLiteral("org_new")},
                {QStringLiteral("ver"), QStringLiteral("4.1")},
                {QStringLiteral("from"), QJsonObject{{QStringLiteral("pin"), QLatin1String(kServerPin)},
                                                     {QStringLiteral("app"), QLatin1String(kMateApp)}}},
                {QStringLiteral("body"),
                 found.isEmpty() ? group(groupId, QString(), "0", {}) : DemoDirectory::page(found, asked)},
            };
            connection.reply(request, reply);
        });
    // The agent asks for his own presence after the sign-in: online, from his phone.
    server.setHandler(
        QStringLiteral("status"), [](MessageServerConnection& connection, const QJsonObject& request) {
            QJsonArray users;
            for (const QJsonValue& item : request.value(QStringLiteral("body")).toArray()) {
                // Only the asker's own pin is answered, compared with case; other users in the
                // request are left out. When he is not among them, the reply is an empty list.
                if (item[QStringLiteral("pin")].toString() == connection.pin()) {
                    users.append(QJsonObject{{QStringLiteral("pin"), connection.pin()},
                                             {QStringLiteral("app"), item[QStringLiteral("app")]},
                                             {QStringLiteral("status"), QStringLiteral("1")},
                                             {QStringLiteral("ct"), QStringLiteral("mobile")}});
                }
            }
            connection.reply(request, QStringLiteral("status"), users);
        });
    server.setHandler(QStringLiteral("get_waiter_info"), [](MessageServerConnection& connection,
                                                            const QJsonObject& request) {
        // The pin is taken from the connection, not from the request, so an agent gets the level
        // of his own account whatever the body says.
        connection.reply(request, QStringLiteral("get_waiter_info"), DemoData::waiterInfo(connection.pin()));
    });
    DemoDirectory::install(server);
}

// Built from the inside out, because a QJsonArray holds its groups by value: the night shift (30)
// goes into after-sales (20), and that into the shop (1). The ids must differ, as subtree() stops
// at the first match.
QJsonObject DemoShop::organisationTree() {
    const QJsonObject night =
        group(30, QStringLiteral("夜班"), "3", {colleague("night01", QStringLiteral("小夜"))});
    // after02 has an empty nickname, so a search can find this colleague by pin only.
    const QJsonObject afterSales =
        group(20, QStringLiteral("售后组"), "2",
              {colleague("after01", QStringLiteral("售后小王")), colleague("after02", QString())}, {night});
    // The large team stands beside after-sales as a bare listing, which keeps the shop's reply
    // small; its members come when its own id is asked for.
    return group(1, QStringLiteral("演示小店"), "1", {colleague("boss01", QStringLiteral("店长"))},
                 {afterSales, DemoDirectory::largeGroupListing()});
}

// The time is carried twice, as "createdTime" in the body and "datetime" in the envelope. They are
// separate readings of the clock and can differ by a second.
QJsonObject DemoShop::singleNotice(qint64 mid, const QString& title, const QString& summary, qint64 nType) {
    return push("single_notice", mid,
                QJsonObject{{QStringLiteral("title"), title},
                            {QStringLiteral("summary"), summary},
                            {QStringLiteral("createdTime"), now()},
                            {QStringLiteral("nType"), nType}});
}

// An order message has no title, and its time is under "time" rather than "createdTime".
QJsonObject DemoShop::orderMessage(qint64 mid, const QString& content, qint64 nType) {
    return push("vender_order_msg", mid,
                QJsonObject{{QStringLiteral("content"), content},
                            {QStringLiteral("time"), now()},
                            {QStringLiteral("nType"), nType}});
}

// Has a title like the single notice, but keeps its text and time under "content" and "time" like
// the order message.
QJsonObject DemoShop::unifiedNotice(qint64 mid, const QString& title, const QString& content, qint64 nType) {
    return push("unified_notice_message", mid,
                QJsonObject{{QStringLiteral("title"), title},
                            {QStringLiteral("content"), content},
                            {QStringLiteral("time"), now()},
                            {QStringLiteral("nType"), nType}});
}
