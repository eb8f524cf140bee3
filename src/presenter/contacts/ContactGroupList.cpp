/*
 * Builds the rows of one group and keeps the members' presence current. Section 0 holds the
 * sub-groups and the switch row, and the member sections follow it. An answer from the service
 * rebuilds section 0 and then goes through setMembers(), which the switch also uses; that call
 * indexes the member rows by user key and by store id. Store changes use both indexes to update
 * presence in place. start() comes first, because it sets the store, the observer and the
 * breadcrumb length that leave() returns to.
 */
#include "presenter/contacts/ContactGroupList.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/Session.h"
#include "LogicManager/SessionHelpers.h"
#include "platform/store/Store.h"

#include <QPointer>

ContactGroupList::ContactGroupList(ContactListService& service, std::shared_ptr<Session> session,
                                   QObject* parent)
    : Presenter(parent), service_(service), session_(std::move(session)) {}

ContactGroupList::~ContactGroupList() {
    // Token 0 means that no observer was registered. The destructor must use the store kept by
    // start(), as the token belongs to that store.
    if (store_ && storeToken_ != 0) {
        store_->removeObserver(storeToken_);
    }
}

// Meant for one call per list, since storeToken_ has room for one registration.
void ContactGroupList::start(const GroupItem& group) {
    groupItem_ = group;
    store_ = session_ ? session_->store() : nullptr;
    if (store_) {
        QPointer<ContactGroupList> self(this);
        storeToken_ = store_->addObserver([self](const store::StoreChanges& changes) {
            if (self) {
                self->refreshPresence(changes);
            }
        });
    }
    // Read before the first request, so that titles added from here on count as opened by this
    // list.
    breadcrumbDepth_ = service_.titleManager().groupTitleArray.size();
    doGetDatas();
}

void ContactGroupList::doGetDatas() {
    QPointer<ContactGroupList> self(this);
    service_.requestContacts(session_, groupItem_.groupId, groupItem_.groupName,
                             [self](const QList<GroupItem>& groups,
                                    const std::optional<ContactSections>& contacts,
                                    const std::optional<LogicError>&) {
                                 if (!self) {
                                     return;
                                 }
                                 self->dataArray_.clear();
                                 Section first;
                                 for (const GroupItem& g : groups) {
                                     first.second.append(Row{Row::Kind::Group, g, {}});
                                 }
                                 // The switch row is added even when there are no sub-groups, so
                                 // section 0 exists after every answer handled here.
                                 first.second.append(Row{Row::Kind::Switch, {}, {}});
                                 self->dataArray_.append(first);
                                 // Missing contacts become empty sections: after a failure the
                                 // members of the former group do not stay on screen.
                                 self->setMembers(contacts.value_or(ContactSections()));
                             });
}

void ContactGroupList::openGroup(const GroupItem& group) {
    groupItem_ = group;
    doGetDatas();
}

bool ContactGroupList::chooseFromBreadcrumb(const GroupItem& group) {
    if (group.groupId == ContactListService::kRootGroup) {
        service_.backToParent(session_, group.groupId);
        return false;
    }
    groupItem_ = group;
    doGetDatas();
    service_.backToParent(session_, group.groupId);
    return true;
}

void ContactGroupList::showMembers(int index) {
    if (index == 0) {
        // Both sides of the switch take their members from the service without a new request; an
        // index other than 0 or 1 changes nothing.
        setMembers(service_.allContacts());
    } else if (index == 1) {
        setMembers(service_.onlineContacts(store_));
    }
}

void ContactGroupList::leave() {
    // The screen below must not offer the groups opened in place.
    while (service_.titleManager().groupTitleArray.size() > breadcrumbDepth_) {
        // With 2 titles at the start and 4 now, back() runs twice if each call drops one title.
        // The loop ends once the array is down to the starting length.
        service_.back(session_);
    }
}

void ContactGroupList::setMembers(const ContactSections& sections) {
    // Keeps section 0 and drops the old members. The min() keeps the start iterator valid when the
    // list is still empty.
    dataArray_.erase(dataArray_.begin() + std::min<qsizetype>(1, dataArray_.size()), dataArray_.end());
    for (const auto& [title, users] : sections) {
        Section section{title, {}};
        for (const UserItem& user : users) {
            section.second.append(Row{Row::Kind::User, {}, user});
        }
        dataArray_.append(section);
    }
    memberRows_.clear();
    // The positions stay valid because rows are added or removed only on the way through this
    // method. A user shown in two sections gets two positions under one key.
    for (int s = 0; s < int(dataArray_.size()); ++s) {
        const QList<Row>& rows = dataArray_[s].second;
        for (int r = 0; r < int(rows.size()); ++r) {
            if (rows[r].kind == Row::Kind::User) {
                memberRows_[sessionhelpers::getAppPin(rows[r].user.pin, rows[r].user.appId)].append({s, r});
            }
        }
    }
    memberIds_.clear();
    if (store_) {
        // A few hundred keys a read, well inside the store's limit of bound values.
        constexpr int kKeysPerRead = 500;
        const QList<QString> keys = memberRows_.keys();
        // 1200 keys are read in three rounds of 500, 500 and 200, with one question mark for each
        // bound value.
        for (qsizetype from = 0; from < keys.size(); from += kKeysPerRead) {
            std::string marks;
            std::vector<store::Value> values;
            for (qsizetype i = from; i < std::min<qsizetype>(keys.size(), from + kKeysPerRead); ++i) {
                marks += marks.empty() ? "?" : ",?";
                values.emplace_back(keys[i]);
            }
            for (const UserDB& user :
                 store_->main().fetch<UserDB>(store::Predicate("pin IN (" + marks + ")", values))) {
                memberIds_.insert(user.id);
            }
        }
    }
    emit changed();
}

void ContactGroupList::refreshPresence(const store::StoreChanges& changes) {
    std::string marks;
    std::vector<store::Value> ids;
    for (const auto& change : changes.changes) {
        // A changed row of a listed member, or a new row that may be one.
        if (change.table == UserDB::entityName &&
            (change.kind == store::StoreChanges::Kind::Inserted ||
             (change.kind == store::StoreChanges::Kind::Updated && memberIds_.contains(change.id)))) {
            marks += marks.empty() ? "?" : ",?";
            ids.emplace_back(change.id);
        }
    }
    // The placeholders are gathered first, so a save that touches no relevant user costs no query.
    if (!store_ || ids.empty() || memberRows_.isEmpty()) {
        return;
    }
    // The changed users in one read.
    bool changed = false;
    for (const UserDB& user : store_->main().fetch<UserDB>(store::Predicate("id IN (" + marks + ")", ids))) {
        const auto found = memberRows_.constFind(user.pin.value_or(QString()));
        if (found == memberRows_.cend()) {
            continue;
        }
        // A listed member whose row was just inserted had no id here before; without this line
        // later updates of that row would be filtered out above.
        memberIds_.insert(user.id);
        for (const auto& [s, r] : *found) {
            Row& row = dataArray_[s].second[r];
            // A missing presence counts as 0. Comparing first keeps changed() silent when a save
            // touched other fields of the user.
            if (row.user.presence != user.presence.value_or(0)) {
                row.user.presence = user.presence.value_or(0);
                changed = true;
            }
        }
    }
    if (changed) {
        // The local flag hides the signal of the same name, hence this->. One signal covers the
        // whole batch.
        emit this->changed();
    }
}
