#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class MessageServer;

// The demo shop's directory beyond its small tree: a service team with more
// members than one "org_new" page holds, the paging of a group's members, and
// the colleague search ("search").
class DemoDirectory {
public:
    static constexpr qint64 kLargeGroup = 40;
    static constexpr int kLargeGroupMembers = 250;

    // Answers "search" over every colleague of the demo shop.
    static void install(MessageServer& server);

    // The large team as its parent's reply lists it: name and version, no members.
    static QJsonObject largeGroupListing();
    // The large team with all its members, "kefu001" (客服001) onwards.
    static QJsonObject largeGroup();
    // One page of a group as an "org_new" request asks for it (its "pagesize" and
    // "pagenum"): that stretch of its own members, and its sub-groups on the first page only.
    static QJsonObject page(const QJsonObject& group, const QJsonObject& requestBody);
    // The colleagues of the tree (and of the large team) whose pin or nickname holds
    // the keyword, case-blind, as "search" results; none for an empty keyword.
    static QJsonArray search(const QJsonObject& tree, const QString& keyword);
};
