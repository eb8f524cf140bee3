/*
 * Keeps each agent's groups of phrases in memory and answers the requests that list, add, rename
 * or delete them. A request works on a copy of the agent's list, and a change writes the whole
 * copy back under the lower-case pin. An agent without an entry reads the shared demo list, and
 * the first change gives him one of his own. Failed requests return before anything is stored.
 */
#include "QuickReplyStore.h"

namespace {

QJsonObject ok(const QJsonObject& body = {}) {
    return {{QStringLiteral("code"), QStringLiteral("1")},
            {QStringLiteral("msg"), QStringLiteral("成功")},
            {QStringLiteral("body"), body}};
}

QJsonObject failed(const QString& code, const QString& msg) {
    return {{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
}

// JSON numbers are read as doubles, exact for whole numbers up to 2^53. A missing key or a value
// that is not a number gives 0.
qint64 idOf(const QJsonValue& object, const char* key) {
    return qint64(object[QLatin1String(key)].toDouble());
}

} // namespace

// Reading creates no entry, so an agent who has changed nothing follows a later change of the demo
// list.
QJsonArray QuickReplyStore::groups(const QString& pin) const {
    return byPin_.value(pin.toLower(), demo_);
}

void QuickReplyStore::setGroups(const QString& pin, const QJsonArray& groups) {
    byPin_.insert(pin.toLower(), groups);
}

QJsonObject QuickReplyStore::answer(const QString& path, const QUrlQuery& query) {
    auto value = [&](const char* key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    const QString pin = value("pin");
    if (pin.isEmpty()) {
        return failed(QStringLiteral("3"), QStringLiteral("未登录"));
    }
    QJsonArray list = groups(pin);
    // An absent or non-numeric id becomes 0.
    const qint64 gid = value("groupid").toLongLong();
    const qint64 rid = value("phaseid").toLongLong();
    const QString content = value("content");
    const QString name = value("groupName");
    // After the loop g is the group's index, or the list's size when no group has this id. Listing
    // and adding a group come before the check for that, since neither needs an existing group.
    qsizetype g = 0;
    while (g < list.size() && idOf(list[g], "groupid") != gid) {
        ++g;
    }
    if (path == u"/sp/querysp.do") {
        QJsonArray out;
        for (const QJsonValue& group : list) {
            // Without a groupid all groups are listed; an unknown one gives an empty list and
            // still code 1.
            if (!query.hasQueryItem(QStringLiteral("groupid")) || idOf(group, "groupid") == gid) {
                out.append(group);
            }
        }
        return ok({{QStringLiteral("groups"), out}});
    }
    if (path == u"/sp/addgroup.do") {
        if (name.isEmpty()) {
            return failed(QStringLiteral("2"), QStringLiteral("分组名不能为空"));
        }
        // Groups and phrases of all agents draw on this one counter: a group may get 100 and its
        // first phrase 101.
        const qint64 id = nextId_++;
        list.append(QJsonObject{{QStringLiteral("groupid"), id},
                                {QStringLiteral("groupName"), name},
                                {QStringLiteral("sps"), QJsonArray()}});
        setGroups(pin, list);
        return ok({{QStringLiteral("groupid"), id}});
    }
    if (g == list.size()) {
        return failed(QStringLiteral("0"), QStringLiteral("分组不存在"));
    }
    QJsonObject group = list[g].toObject();
    QJsonArray sps = group[u"sps"_qs].toArray();
    qsizetype s = 0;
    while (s < sps.size() && idOf(sps[s], "phaseid") != rid) {
        ++s;
    }
    QJsonObject body;
    if (path == u"/sp/delgroup.do") {
        list.removeAt(g);
        setGroups(pin, list);
        // Returns here because the write-back at the end would put the deleted group over its
        // successor at index g.
        return ok();
    }
    if (path == u"/sp/updategroup.do") {
        group.insert(QStringLiteral("groupName"), name);
    } else if (path == u"/sp/addsp.do") {
        const qint64 id = nextId_++;
        // One more than the last phrase's order, not the count: with 1 and 3 left after a
        // deletion, the next is 4.
        const qint64 order = sps.isEmpty() ? 1 : idOf(sps.last(), "order") + 1;
        sps.append(QJsonObject{{QStringLiteral("phaseid"), id},
                               {QStringLiteral("order"), order},
                               {QStringLiteral("content"), content}});
        body = {{QStringLiteral("phaseid"), id}, {QStringLiteral("order"), order}};
    } else if (s == sps.size()) {
        // Only the operations on an existing phrase get this far; renaming a group and adding a
        // phrase need no phaseid.
        return failed(QStringLiteral("0"), QStringLiteral("短语不存在"));
    } else if (path == u"/sp/updatesp.do") {
        QJsonObject phrase = sps[s].toObject();
        phrase.insert(QStringLiteral("content"), content);
        sps[s] = phrase;
    } else if (path == u"/sp/deletesp.do") {
        sps.removeAt(s);
    } else {
        return failed(QStringLiteral("0"), QStringLiteral("未知操作"));
    }
    // The JSON containers are copies, so the change must be carried outwards: phrases into group,
    // group into list, list into the store.
    group.insert(QStringLiteral("sps"), sps);
    list[g] = group;
    setGroups(pin, list);
    return ok(body);
}
