/*
 * Holds the lists of one open group and fills them from the store or the server. Opening a group
 * runs the version check; a fetch then walks the pages one reply at a time, and each page is
 * written to the store before the lists change. The counter `request_` ties a reply to the opening
 * it was made for, so a late reply can still be stored without altering what is shown. Going back
 * up the breadcrumb only reads the store. The consult group and search calls at the end are
 * separate round trips that leave the lists and the breadcrumb alone.
 */
#include "Service/ContactListService.h"
#include "LogicManager/Session.h"

#include "DBModel/OrgGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Utility/NSDictionary_Extend.h"
#include "Utility/PingYinHandler.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/ContactBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionBodies.h"
#include "protocol/TransferBodies.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

const QString kErrorDomain = QStringLiteral("org_new");
const QString kFetchFailed = QStringLiteral("拉取联系人失败");

// The row is handed back by value: callers change their copy and must pass it to w.update() for
// the changes to reach the store. Only the id is set on a new row; the callers fill in the rest.
OrgGroupDB findOrCreateGroup(store::WriteContext& w, qint64 gid) {
    if (auto group = w.findFirst(&OrgGroupDB::gid, gid)) {
        return *group;
    }
    OrgGroupDB group;
    group.gid = gid;
    w.insert(group);
    return group;
}

} // namespace

ContactListService& ContactListService::sharedInstance() {
    static ContactListService service;
    return service;
}

// Counting `request_` up makes every fetch under way stale, so its reply can no longer fill the
// emptied lists or run its completion. `store_` is left to followStore(), which sets it right
// after.
void ContactListService::reset() {
    ++request_;
    groupId_ = 0;
    groupName_.clear();
    currentGroups_.clear();
    currentContacts_.clear();
    titleManager_.clear();
}

// Has to run before a caller touches the breadcrumb or takes a request number: on a change of
// store, reset() would wipe a breadcrumb entry added earlier and outdate a number taken earlier.
std::shared_ptr<store::Store> ContactListService::followStore(const std::shared_ptr<Session>& session) {
    const std::shared_ptr<store::Store> current = session ? session->store() : nullptr;
    // Stores are compared, not sessions, so two sessions on the same store keep the lists and the
    // breadcrumb. `store_` is weak and does not keep a store alive.
    if (current != store_.lock()) {
        reset();
        store_ = current;
    }
    return current;
}

bool ContactListService::needRequestFromServer(const std::shared_ptr<store::Store>& store, qint64 groupId) {
    if (groupId == kRootGroup) {
        return true;
    }
    // Without a store, or for a group never stored, this stays empty and the answer below remains
    // "fetch".
    const std::optional<OrgGroupDB> group =
        store ? store->main().findFirst(&OrgGroupDB::gid, groupId) : std::nullopt;
    bool need = true;
    // Both versions must be known and the server's must not be 0 before a fetch can be spared.
    // Requested 7 and server 7 read from the store; requested 7 and server 9 fetch; a server
    // version of 0 fetches whatever was requested.
    if (group && group->serverVersion.value_or(0) != 0 && group->requestedVersion) {
        need = *group->requestedVersion != *group->serverVersion;
    }
    Log::info(
        QStringLiteral("need requestFromSer:%1,rv:%2 sv:%3  -- result:%4")
            .arg(group ? group->name.value_or(QString()) : QString())
            .arg(group && group->requestedVersion ? QString::number(*group->requestedVersion) : QString())
            .arg(group && group->serverVersion ? QString::number(*group->serverVersion) : QString())
            .arg(need ? 1 : 0));
    return need;
}

void ContactListService::requestContacts(const std::shared_ptr<Session>& session, qint64 groupId,
                                         const QString& groupName, Completion block) {
    const std::shared_ptr<store::Store> store = followStore(session);
    // Taken after followStore(), whose reset() counts too. From here on, replies to earlier
    // requests are no longer shown.
    const quint64 request = ++request_;
    titleManager_.add(groupId, groupName);
    // Read back from the breadcrumb, whose last entry is the one just added, so the open group and
    // the breadcrumb cannot drift apart.
    groupId_ = titleManager_.currentGroupId().value_or(0);
    groupName_ = titleManager_.currentTitle().value_or(QString());
    // Both lists are emptied here because the fills below append to them.
    currentContacts_.clear();
    currentGroups_.clear();
    if (!needRequestFromServer(store, groupId)) {
        fillFromStore(store, false);
        if (block) {
            block(currentGroups_, allContacts(), std::nullopt);
        }
        return;
    }
    // The root always passes the version check, so its stored sub-groups are shown while the
    // server is asked. The completion therefore runs a second time later, and the empty contacts
    // argument tells this early call from the final one.
    if (isRoot()) {
        currentGroups_.append(readGroupsFromDb(store, kRootGroup));
        if (block) {
            block(currentGroups_, std::nullopt, std::nullopt);
        }
    }
    if (!session || !session->isLogined()) {
        // Nothing can be asked while signed out: the stored lists, and why they may be old.
        currentGroups_.clear();
        fillFromStore(store, false);
        const LogicError error{kErrorDomain, -1, kFetchFailed};
        dispatch::runOnMain([this, block, error] {
            if (block) {
                block(currentGroups_, allContacts(), error);
            }
        });
        return;
    }
    // The request number travels with the fetch, so each page can be checked against the group
    // open when its reply arrives.
    fetch(session, groupId, 0, request, std::move(block));
}

// Asks for one page and calls itself from the reply handler for the next, so pages are requested
// strictly one after another. The handler holds the session weakly, so a waiting request does not
// keep it alive.
void ContactListService::fetch(const std::shared_ptr<Session>& session, qint64 groupId, int page,
                               quint64 request, Completion block) {
    session->protocol().sendOrgNew(
        JsonNumber(groupId), page,
        [this, weak = std::weak_ptr<Session>(session), groupId, page, request,
         block](const std::shared_ptr<MessageModel>& reply) {
            // A reply for a session that has ended is neither stored nor shown.
            const std::shared_ptr<Session> owner = weak.lock();
            if (!owner || owner->ended()) {
                return;
            }
            std::optional<LogicError> error;
            // Whether the reply is shown is decided when it arrives, not when it was asked for,
            // since another group may have been opened in between.
            const bool full = handleOrgNew(*owner, reply, page, request == request_, &error);
            // A group of more members than one page holds comes page after page; it is
            // stored whole even when it is no longer shown.
            if (full && page + 1 < kMaxPages) {
                // Passes on the same request number, so a group left halfway through is still
                // stored to its last page but no longer shown.
                fetch(owner, groupId, page + 1, request, block);
                return;
            }
            // Reached with page 499 still full, after 500 pages of at least 200 members. The
            // requested version was not moved up by these pages, so the group is fetched again
            // when next opened.
            if (full) {
                Log::info(QStringLiteral("error: group %1 still full after %2 pages; no more asked")
                              .arg(groupId)
                              .arg(kMaxPages));
            }
            // The number is compared again when the queued call runs, as the open group can change
            // between queuing and running. The lists are read at that moment too, not captured.
            dispatch::runOnMain([this, block, error, request] {
                if (block && request == request_) {
                    block(currentGroups_, allContacts(), error);
                }
            });
        });
}

// Appends the stored rows of `groupId_`, which must be set beforehand. With `empty` false the
// caller must have cleared both lists itself, or entries appear twice.
void ContactListService::fillFromStore(const std::shared_ptr<store::Store>& store, bool empty) {
    if (empty) {
        currentContacts_.clear();
        currentGroups_.clear();
    }
    currentContacts_.append(readUsersFromDb(store, groupId_));
    currentGroups_.append(readGroupsFromDb(store, groupId_));
}

QList<GroupItem> ContactListService::parentGroups() const {
    QList<GroupItem> parents = titleManager_.groupTitleArray;
    // Works on a copy, so the breadcrumb keeps its last entry. The check is needed because
    // removeLast() requires a non-empty list.
    if (!parents.isEmpty()) {
        parents.removeLast();
    }
    return parents;
}

void ContactListService::back(const std::shared_ptr<Session>& session) {
    const std::shared_ptr<store::Store> store = followStore(session);
    const qint64 was = groupId_;
    titleManager_.back();
    // An emptied breadcrumb gives 0, which stands for no open group.
    groupId_ = titleManager_.currentGroupId().value_or(0);
    // A fetch for the group being left becomes stale. With a breadcrumb of 1, 5, 5 the open group
    // is still 5 afterwards, so a fetch under way for it stays valid and may fill the lists.
    if (groupId_ != was) {
        ++request_;
    }
    groupName_ = titleManager_.currentTitle().value_or(QString());
    fillFromStore(store, true);
}

void ContactListService::backToParent(const std::shared_ptr<Session>& session, qint64 groupId) {
    const std::shared_ptr<store::Store> store = followStore(session);
    const qint64 was = groupId_;
    // An id that is not in the breadcrumb changes nothing here; the open group stays and its lists
    // are simply read again.
    titleManager_.backTo(groupId);
    groupId_ = titleManager_.currentGroupId().value_or(0);
    if (groupId_ != was) {
        ++request_;
    }
    groupName_ = titleManager_.currentTitle().value_or(QString());
    // Emptied first, so that a group re-opened from the breadcrumb is not listed twice.
    fillFromStore(store, true);
}

bool ContactListService::handleOrgNew(Session& session, const std::shared_ptr<MessageModel>& reply, int page,
                                      bool shown, std::optional<LogicError>* error) {
    // Answering false also ends the paging in fetch(); nothing is stored and the lists stay as
    // they are.
    if (!session.isLogined()) {
        return false;
    }
    const std::shared_ptr<store::Store> store = session.store();
    // A null body, as when no reply came, skips the write and leads to the failure branch below.
    const auto body = reply ? reply->body<Org_new_down>() : nullptr;
    const QString appid = reply && reply->from ? reply->from->app : QString();
    // The reply carries no end mark that is read here; a short page is the end. 450 members come
    // as 200, 200 and 50, and the third page stops the paging. Exactly 200 members cost one more
    // request, answered by a page without users.
    const bool full = body && body->users.toArray().size() >= kPageSize;
    QList<UserItem> contacts;
    QList<GroupItem> groups;
    bool saved = false;
    if (body && store) {
        saved = store->write([&](store::WriteContext& w) {
            // Cleared inside the write, so the lists hold only what this run of it stored.
            contacts.clear();
            groups.clear();
            OrgGroupDB group = findOrCreateGroup(w, body->groupid.toInteger());
            group.name = body->groupname;
            group.type = body->groupType;
            // The group counts as fetched at this version only once its last page is stored,
            // so that a group cut short by a lost page is asked for again.
            if (!full) {
                group.requestedVersion = body->version.toInteger();
            }
            // Written with each page, unlike the requested version. If 7 was requested before and
            // the reply says 9, a full first page leaves 7 against 9, which still means "fetch";
            // the last page makes it 9 against 9.
            group.serverVersion = body->version.toInteger();
            w.update(group);
            for (const QJsonValue& entry : body->users.toArray()) {
                // Entries without a pin come back empty and are neither stored nor listed.
                if (auto user = handleOrgNewUser(session, entry.toObject(), group, appid, w)) {
                    contacts.append(UserItem::userWithUserDb(*user));
                }
            }
            // Only the direct sub-groups are listed; handleOrgNewGroup() stores the deeper levels
            // by itself.
            for (const QJsonValue& entry : body->group.toArray()) {
                int members = 0;
                groups.append(GroupItem::groupWithOrgGroupDb(
                    handleOrgNewGroup(session, entry.toObject(), group, appid, w, members)));
            }
        });
        if (!saved) {
            Log::info(QStringLiteral("error: the organisation reply was not stored"));
        }
    }
    // A reply for a group no longer open is stored, but the lists stay those of the open group.
    if (!shown) {
        // Still tells fetch() to go on, so the remaining pages of a group no longer open reach the
        // store.
        return saved && full;
    }
    if (saved && page > 0) {
        // A later page: its members follow those already listed; its sub-groups came with the first.
        currentContacts_.append(contacts);
        for (const GroupItem& group : groups) {
            if (std::none_of(currentGroups_.cbegin(), currentGroups_.cend(),
                             [&](const GroupItem& listed) { return listed.groupId == group.groupId; })) {
                currentGroups_.append(group);
            }
        }
    } else if (saved) {
        // The first page replaces the lists, including the stored sub-groups that
        // requestContacts() showed early for the root.
        currentContacts_ = contacts;
        currentGroups_ = groups;
    } else {
        // Also taken when a later page fails: the pages already shown are dropped and read back
        // from the store, where the earlier ones were written, so nothing is listed twice.
        currentContacts_.clear();
        currentGroups_.clear();
        fillFromStore(store, false);
        QString text = kFetchFailed;
        // The server's own message wins if it has one; a missing reply or a failed write keeps the
        // general text.
        if (const auto failure = reply ? reply->body<FailureSubMsgModel>() : nullptr) {
            if (!failure->msg.isEmpty()) {
                text = failure->msg;
            }
        }
        if (error) {
            *error = LogicError{kErrorDomain, -1, text};
        }
    }
    // Runs per page and only for a shown reply, so each page subscribes just the members it
    // brought.
    if (saved && !contacts.isEmpty()) {
        subUsers(session, contacts, appid);
    }
    // A page that could not be stored never counts as full, so the paging ends at the first
    // failure.
    return saved && full;
}

// Stores a sub-group and, by recursion, everything nested below it. `members` is passed by
// reference through all levels and adds up the stored users of the whole subtree.
OrgGroupDB ContactListService::handleOrgNewGroup(Session& session, const QJsonObject& entry,
                                                 const OrgGroupDB& owner, const QString& appid,
                                                 store::WriteContext& w, int& members) {
    const qint64 gid = getIntegerElementForKey(entry, QStringLiteral("groupid"));
    OrgGroupDB group = findOrCreateGroup(w, gid);
    group.name = getStringElementForKey(entry, QStringLiteral("groupname"));
    group.type = getStringElementForKey(entry, QStringLiteral("groupType"));
    // This link is what readGroupsFromDb() searches by when the parent is opened.
    group.owerId = owner.gid;
    // Only the server version is set, as this entry is not the group's own reply. If it differs
    // from the requested version, opening the group fetches it.
    group.serverVersion = getIntegerElementForKey(entry, QStringLiteral("version"));
    w.update(group);
    Log::info(QStringLiteral("goup.name:%1  goup.id:%2  serverV:%3  requestV:%4")
                  .arg(group.name.value_or(QString()))
                  .arg(gid)
                  .arg(group.serverVersion.value_or(0))
                  .arg(group.requestedVersion ? QString::number(*group.requestedVersion) : QString()));
    // Moves all present members out to group 0 before the listed ones are put back below. If A and
    // B were stored and the entry names only B, A stays at 0 and is no longer shown in this group.
    // Run after the loop, this would empty the group.
    w.updateWhere<UserDB>(store::key(&UserDB::orgGroupId) == gid,
                          {store::assign(&UserDB::orgGroupId, std::optional<qint64>(0))});
    for (const QJsonValue& user : getArrayElementForKey(entry, QStringLiteral("users"))) {
        if (handleOrgNewUser(session, user.toObject(), group, appid, w)) {
            ++members;
        }
    }
    for (const QJsonValue& child : getArrayElementForKey(entry, QStringLiteral("group"))) {
        // This group becomes the owner of its children, so the stored links mirror the nesting of
        // the reply.
        handleOrgNewGroup(session, child.toObject(), group, appid, w, members);
    }
    return group;
}

// Finds or creates the user and puts them into the group, within the caller's write. Of a user
// already stored, only the group is changed here.
std::optional<UserDB> ContactListService::handleOrgNewUser(Session& session, const QJsonObject& entry,
                                                           const OrgGroupDB& group, const QString& appid,
                                                           store::WriteContext& w) {
    const QString pin = getStringElementForKey(entry, QStringLiteral("pin"));
    if (pin.isEmpty()) {
        Log::info(QStringLiteral("org_new get user have no pin"));
        return std::nullopt;
    }
    const qint64 gid = group.gid.value_or(0);
    // The key is made of the pin and the application id, not the bare pin, so the lookup has to
    // use the same `appid` the user was stored under.
    std::optional<UserDB> user = w.findFirst(&UserDB::pin, sessionhelpers::getAppPin(pin, appid));
    if (!user) {
        user = session.createUserWithPin(pin, getStringElementForKey(entry, QStringLiteral("nickname")), gid,
                                         appid, &w);
    }
    // A user holds one group id, so someone named in several groups ends up in the one handled
    // last.
    w.set(*user, &UserDB::orgGroupId, std::optional<qint64>(gid));
    Log::info(QStringLiteral("username:%1 usergid:%2").arg(user->pin.value_or(QString())).arg(gid));
    return user;
}

// Sends one message for the whole list, with the same application id on each item, and sends
// nothing for an empty list.
void ContactListService::subUsers(Session& session, const QList<UserItem>& users, const QString& appid) {
    QList<StatusSubItem> items;
    for (const UserItem& user : users) {
        StatusSubItem item;
        item.uid = user.pin;
        item.app = appid;
        items.append(item);
    }
    if (!items.isEmpty()) {
        session.protocol().sendStatusSub(items);
    }
}

QList<UserItem> ContactListService::readUsersFromDb(const std::shared_ptr<store::Store>& store,
                                                    qint64 groupId) {
    QList<UserItem> users;
    // Group 0 holds the users handleOrgNewGroup() took out of their group, so it must never be
    // listed as a group with members.
    if (!store || groupId == 0) {
        return users;
    }
    for (const UserDB& user : store->main().fetch<UserDB>(store::key(&UserDB::orgGroupId) == groupId,
                                                          {store::asc(&UserDB::rawPin)})) {
        users.append(UserItem::userWithUserDb(user));
    }
    return users;
}

QList<GroupItem> ContactListService::readGroupsFromDb(const std::shared_ptr<store::Store>& store,
                                                      qint64 groupId) {
    QList<GroupItem> groups;
    if (!store) {
        return groups;
    }
    for (const OrgGroupDB& group : store->main().fetch<OrgGroupDB>(store::key(&OrgGroupDB::owerId) == groupId,
                                                                   {store::asc(&OrgGroupDB::gid)})) {
        // Leaves out a group stored as its own owner: a row with id 1 and owner 1 would otherwise
        // appear inside the root and lead back to itself.
        if (group.gid != groupId) {
            groups.append(GroupItem::groupWithOrgGroupDb(group));
        }
    }
    return groups;
}

ContactSections ContactListService::allContacts() const {
    return generateSectionContacts(currentContacts_);
}

ContactSections ContactListService::onlineContacts(const std::shared_ptr<store::Store>& store) const {
    QList<UserItem> online;
    // Each user is copied, so the presence put in below does not change the open group's list.
    for (UserItem user : currentContacts_) {
        // The stored presence: the lists are snapshots, presence changes reach the store.
        if (const auto stored =
                store ? store->main().findFirst(&UserDB::pin, sessionhelpers::getAppPin(user.pin, user.appId))
                      : std::nullopt) {
            // A stored user without a presence counts as 0, offline. A user not found in the store
            // keeps the presence of the snapshot.
            user.presence = stored->presence.value_or(0);
        }
        if (user.presence != 0) {
            online.append(user);
        }
    }
    return generateSectionContacts(online);
}

// Users are collected by title and keep their incoming order within a section; only titles that
// have users get one.
ContactSections ContactListService::generateSectionContacts(const QList<UserItem>& users) {
    QMap<QString, QList<UserItem>> byTitle;
    for (const UserItem& user : users) {
        // Without a nickname the pin decides the section.
        const QString initials =
            PingYinHandler::getPinYin(user.nickname.isEmpty() ? user.pin : user.nickname);
        // A null character lies below 'A', so an empty conversion ends up under "#".
        const QChar first = initials.isEmpty() ? QChar() : initials.at(0).toUpper();
        // A conversion starting with "z" goes to "Z"; one starting with a digit goes to "#".
        const QString title =
            first >= QLatin1Char('A') && first <= QLatin1Char('Z') ? QString(first) : QStringLiteral("#");
        byTitle[title].append(user);
    }
    ContactSections sections;
    // QMap runs through its keys in ascending order, which gives A to Z. "#" sorts before "A", so
    // it is skipped here and appended last.
    for (auto it = byTitle.cbegin(); it != byTitle.cend(); ++it) {
        if (it.key() != QLatin1String("#")) {
            sections.append({it.key(), it.value()});
        }
    }
    if (byTitle.contains(QStringLiteral("#"))) {
        sections.append({QStringLiteral("#"), byTitle.value(QStringLiteral("#"))});
    }
    return sections;
}

// ---- Consult groups

void ContactListService::getTransferGroupWithCPin(Session& session, const QString& cPin, const QString& cApp,
                                                  TransferGroupsBlock block) {
    session.protocol().getTransGroup(cPin, cApp, [block](const std::shared_ptr<MessageModel>& reply) {
        // Stays empty unless the body holds an array, so the caller can tell a failed request from
        // an answer with no groups, which gives an empty array.
        std::optional<QJsonArray> groups;
        if (const auto body = reply ? reply->body<ChatGetTransferGroup_Down>() : nullptr) {
            if (body->groups.isArray()) {
                groups = body->groups.toArray();
            }
        }
        // Queued in every case, so the completion has a single path for success and failure.
        dispatch::runOnMain([block, groups] {
            if (block) {
                block(groups);
            }
        });
    });
}

// ---- Remote contact search ----

void ContactListService::search(Session& session, const QString& appid, const QString& keyword,
                                const QString& venderId, SearchCompletion block) {
    const QString app = appid.isEmpty() ? QStringLiteral("vu.ruvozi") : appid;
    session.protocol().sendSearch(
        app, keyword, venderId,
        [app, block, weak = session.weak_from_this()](const std::shared_ptr<MessageModel>& reply) {
            // Shared by the failure paths below; it queues the completion with no sections and the
            // given text.
            const auto fail = [block](const QString& text) {
                const LogicError error = sessionhelpers::createErr(text);
                dispatch::runOnMain([block, error] { block({}, error); });
            };
            const auto body = reply ? reply->body<SearchSubMsgModel>() : nullptr;
            if (!body) {
                const auto failure = reply ? reply->body<FailureSubMsgModel>() : nullptr;
                fail(failure ? failure->msg : QStringLiteral("搜索联系人超时"));
                return;
            }
            // Stored in the store of the session that asked; nothing once it has ended.
            const std::shared_ptr<Session> owner = weak.lock();
            // An ended session gives a null store, which makes `saved` false and reports the
            // failure below instead of writing.
            const std::shared_ptr<store::Store> store = owner && !owner->ended() ? owner->store() : nullptr;
            QList<UserItem> found;
            const bool saved = store && store->write([&](store::WriteContext& w) {
                found.clear();
                QSet<QString> seen;
                for (const ContactSearchItem& item : body->searchReulsts) {
                    // Duplicates are detected by the same key the store uses, so a uid sent twice
                    // is stored and listed once. Empty uids are skipped.
                    const QString key = sessionhelpers::getAppPin(item.uid, app);
                    if (item.uid.isEmpty() || seen.contains(key)) {
                        continue;
                    }
                    seen.insert(key);
                    std::optional<UserDB> user = w.findFirst(&UserDB::pin, key);
                    if (!user) {
                        // Only a null user name falls back to the uid; one that is empty but not
                        // null is passed on as it is.
                        user = owner->createUserWithPin(item.uid,
                                                        item.username.isNull() ? item.uid : item.username,
                                                        item.orgId.toInteger(), app, &w);
                    }
                    // Set on users that were already stored as well, not just on new ones.
                    w.set(*user, &UserDB::isSearch, std::optional<bool>(true));
                    found.append(UserItem::userWithUserDb(*user));
                }
            });
            if (!saved) {
                Log::info(QStringLiteral("error: the search results were not stored"));
                fail(QStringLiteral("the search results could not be stored"));
                return;
            }
            block(generateSectionContacts(found), std::nullopt);
        });
}
