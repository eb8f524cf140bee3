/*
 * Generates a large service team, cuts a group's members into pages and searches the organisation
 * for colleagues. The organisation tree carries the large team only as a listing without members,
 * and largeGroup() fills them in where they are needed: in the search here and in DemoShop's
 * "org_new" handler, which also calls page(). No state is kept between requests. Only "search" is
 * registered here, through DemoShop::install().
 */
#include "DemoDirectory.h"

#include "DemoShop.h"
#include "MessageServer.h"

namespace {

const QString kUsers = QStringLiteral("users");
const QString kGroups = QStringLiteral("group");

// Adds matches depth first, a group's own members before those of its sub-groups. The keyword must
// not be empty, since every string contains the empty one and everybody would match; search() sees
// to that.
void collect(const QJsonObject& group, const QString& keyword, QJsonArray& found) {
    // The tree's entry for the large team has no "users", so it is swapped for the full team by
    // its id. Without this step its members would never be found.
    const QJsonObject whole = group.value(QStringLiteral("groupid")).toInteger() == DemoDirectory::kLargeGroup
                                  ? DemoDirectory::largeGroup()
                                  : group;
    for (const QJsonValue& value : whole.value(kUsers).toArray()) {
        const QJsonObject user = value.toObject();
        const QString pin = user.value(QStringLiteral("pin")).toString();
        const QString nickname = user.value(QStringLiteral("nickname")).toString();
        if (pin.contains(keyword, Qt::CaseInsensitive) || nickname.contains(keyword, Qt::CaseInsensitive)) {
            found.append(QJsonObject{{QStringLiteral("uid"), pin},
                                     {QStringLiteral("username"), nickname},
                                     {QStringLiteral("orgId"), whole.value(QStringLiteral("groupid"))}});
        }
    }
    for (const QJsonValue& child : whole.value(kGroups).toArray()) {
        collect(child.toObject(), keyword, found);
    }
}

} // namespace

void DemoDirectory::install(MessageServer& server) {
    server.setHandler(QStringLiteral("search"), [](MessageServerConnection& connection,
                                                   const QJsonObject& request) {
        // A request without a keyword reads as an empty one and is still answered, with an empty
        // list.
        const QString keyword =
            request.value(QStringLiteral("body")).toObject().value(QStringLiteral("keyword")).toString();
        connection.reply(request, QStringLiteral("search"), search(DemoShop::organisationTree(), keyword));
    });
}

QJsonObject DemoDirectory::largeGroupListing() {
    return QJsonObject{{QStringLiteral("groupid"), kLargeGroup},
                       {QStringLiteral("groupname"), QStringLiteral("客服大组")},
                       {QStringLiteral("groupType"), QStringLiteral("2")},
                       {QStringLiteral("version"), 1}};
}

QJsonObject DemoDirectory::largeGroup() {
    QJsonArray members;
    for (int i = 1; i <= kLargeGroupMembers; ++i) {
        // Padded with zeros to three digits, so 7 becomes "007" and 250 stays "250".
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        members.append(QJsonObject{{QStringLiteral("pin"), QStringLiteral("kefu") + number},
                                   {QStringLiteral("nickname"), QStringLiteral("客服") + number}});
    }
    // Starting from the listing keeps the id, name, type and version the same in both forms of the
    // team.
    QJsonObject group = largeGroupListing();
    group.insert(kUsers, members);
    group.insert(kGroups, QJsonArray());
    return group;
}

QJsonObject DemoDirectory::page(const QJsonObject& group, const QJsonObject& requestBody) {
    const qint64 size = requestBody.value(QStringLiteral("pagesize")).toInteger();
    const qint64 number = requestBody.value(QStringLiteral("pagenum")).toInteger();
    // A missing "pagesize" reads as 0, so a request that does not ask for pages gets the whole
    // group. Page numbers count from 0, and a missing "pagenum" means the first page.
    if (size <= 0 || number < 0) {
        return group;
    }
    const QJsonArray users = group.value(kUsers).toArray();
    QJsonArray stretch;
    // With 250 members and a size of 100, page 0 holds indexes 0 to 99, page 2 holds 200 to 249,
    // and page 3 is empty. The group's other keys are sent with each page.
    for (qint64 i = number * size; i < users.size() && i < (number + 1) * size; ++i) {
        stretch.append(users.at(i));
    }
    QJsonObject out = group;
    out.insert(kUsers, stretch);
    if (number > 0) {
        out.insert(kGroups, QJsonArray());
    }
    return out;
}

QJsonArray DemoDirectory::search(const QJsonObject& tree, const QString& keyword) {
    QJsonArray found;
    if (!keyword.isEmpty()) {
        collect(tree, keyword, found);
    }
    return found;
}
