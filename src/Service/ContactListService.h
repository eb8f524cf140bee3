#pragma once

#include "DBModel/UserDB.h"
#include "LogicManager/SessionHelpers.h"
#include "Service/GroupItem.h"
#include "Service/GroupTitleManager.h"
#include "Service/UserItem.h"

#include <QJsonArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class MessageModel;
class OrgGroupDB;
class Session;
namespace store {
class Store;
class WriteContext;
} // namespace store

// The shop's organisation tree as the contact screens see it, one group at a
// time: whether the open group must be fetched again ("org_new"), the reply
// written to the store, the open group's sub-groups and members, the
// breadcrumb of the groups opened on the way down, and the presence
// subscription of the members just listed. Group 1 is the root.
//
// One instance serves the contacts tab, the drill-down and the colleague
// picker. Each request names the session it is made for: its link asks, its
// store keeps the replies, and a reply for a session that has ended is dropped.
// The lists and breadcrumb belong to the store of the session that asked last:
// they start afresh when another session's store is asked of. Main thread only.
class ContactListService {
public:
    using Completion =
        std::function<void(const QList<GroupItem>& groups, const std::optional<ContactSections>& contacts,
                           const std::optional<LogicError>& error)>;
    static constexpr qint64 kRootGroup = 1;
    static constexpr int kPageSize = 200;
    // A server that keeps sending full pages is not followed past this many.
    static constexpr int kMaxPages = 500;

    static ContactListService& sharedInstance();

    // Opens the group: from the session's store when its versions say so (the
    // completion runs inside the call), else from the server (the completion runs
    // later, queued; for the root also at once with the stored sub-groups).
    // Without a session nothing is stored and nothing can be asked.
    void requestContacts(const std::shared_ptr<Session>& session, qint64 groupId, const QString& groupName,
                         Completion block);
    // The version rule: fetch the root always, any other group unless its
    // stored requested version equals its non-zero server version.
    static bool needRequestFromServer(const std::shared_ptr<store::Store>& store, qint64 groupId);
    bool isRoot() const { return groupId_ == kRootGroup; }
    qint64 groupId() const { return groupId_; }
    QString groupName() const { return groupName_; }
    const QList<GroupItem>& groups() const { return currentGroups_; }
    const QList<UserItem>& contacts() const { return currentContacts_; }
    // The breadcrumb without the open group.
    QList<GroupItem> parentGroups() const;
    const GroupTitleManager& titleManager() const { return titleManager_; }
    // One level up, the lists read from the session's store.
    void back(const std::shared_ptr<Session>& session);
    // Back to a group of the breadcrumb.
    void backToParent(const std::shared_ptr<Session>& session, qint64 groupId);

    // Writes one page of an "org_new" reply (nothing: no reply in time). When
    // `shown` (the reply answers the open group's latest request) it fills the
    // lists: the first page replaces them, a later one adds its members. Answers
    // whether the page was full, so that the next one is to be asked for.
    [[nodiscard]] bool handleOrgNew(Session& session, const std::shared_ptr<MessageModel>& reply, int page,
                                    bool shown, std::optional<LogicError>* error);
    // Subscribes to the members' presence on the session's link.
    static void subUsers(Session& session, const QList<UserItem>& users, const QString& appid);
    // The group's members and sub-groups in that store (none without one).
    static QList<UserItem> readUsersFromDb(const std::shared_ptr<store::Store>& store, qint64 groupId);
    static QList<GroupItem> readGroupsFromDb(const std::shared_ptr<store::Store>& store, qint64 groupId);
    // The open group's members in A-Z sections.
    ContactSections allContacts() const;
    // The open group's members that are not offline, by the presence the agent's store holds, in A-Z
    // sections.
    ContactSections onlineContacts(const std::shared_ptr<store::Store>& store) const;
    // Members in sections by the pinyin initial of their nickname ("#" for the rest).
    static ContactSections generateSectionContacts(const QList<UserItem>& users);

    // Empties the lists and the breadcrumb.
    void reset();

    // ---- Consult groups ----

    // The consult groups a customer's chat can be handed to: the reply's
    // objects ("name", "id"), or nothing when the server refused, answered
    // otherwise or not within 8 s. The completion is always queued on the main queue.
    using TransferGroupsBlock = std::function<void(const std::optional<QJsonArray>& groups)>;
    void getTransferGroupWithCPin(Session& session, const QString& cPin, const QString& cApp,
                                  TransferGroupsBlock block);

    // ---- Remote contact search ----
    using SearchCompletion =
        std::function<void(const ContactSections& found, const std::optional<LogicError>& error)>;
    // Asks the server for the colleagues matching the keyword (application id
    // "vu.ruvozi" when empty). The users found are stored, marked `isSearch`,
    // and handed to the completion in A-Z sections; on failure it gets no
    // users and the error. The completion runs on the main thread, after the
    // reply or its time-out.
    void search(Session& session, const QString& appid, const QString& keyword, const QString& venderId,
                SearchCompletion block);

private:
    ContactListService() = default;
    // Starts afresh when the session's store is not the one the lists came from; answers that store
    // (null without a session or store).
    std::shared_ptr<store::Store> followStore(const std::shared_ptr<Session>& session);
    void fillFromStore(const std::shared_ptr<store::Store>& store, bool empty);
    // Asks for one page of the open group on the session's link; the completion runs after the last page.
    void fetch(const std::shared_ptr<Session>& session, qint64 groupId, int page, quint64 request,
               Completion block);
    static OrgGroupDB handleOrgNewGroup(Session& session, const QJsonObject& entry, const OrgGroupDB& owner,
                                        const QString& appid, store::WriteContext& context, int& members);
    static std::optional<UserDB> handleOrgNewUser(Session& session, const QJsonObject& entry,
                                                  const OrgGroupDB& group, const QString& appid,
                                                  store::WriteContext& context);
    qint64 groupId_ = 0;
    QString groupName_;
    QList<GroupItem> currentGroups_;
    QList<UserItem> currentContacts_;
    GroupTitleManager titleManager_;
    std::weak_ptr<store::Store> store_;
    // Counts the changes of the open group: a reply fills the lists only for the latest.
    quint64 request_ = 0;
};
