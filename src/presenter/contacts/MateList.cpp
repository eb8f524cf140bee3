/*
 * Runs one list of colleagues for both browsing and picking a transfer target. start() picks the
 * look and the source, doGetData() asks the service, and the answer is then read from the store
 * rather than from the callback's arguments. followQuery() keeps a live query on the matching
 * users, whose changes come back through resetMateData(). Both consult groups and colleagues end
 * in resetData(), which builds the sections, subscribes to presence and emits changed(). The
 * opening properties have to be set before start(), since a customer being present decides the
 * mode.
 */
#include "presenter/contacts/MateList.h"

#include "DBModel/OrgGroupDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/Session.h"
#include "Service/ContactListService.h"
#include "Utility/NSDictionary_Extend.h"
#include "platform/log/Log.h"
#include "platform/store/LiveResults.h"
#include "platform/store/Store.h"
#include "presenter/contacts/ColleagueSearch.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {

// The presence subscription items of the members.
QList<StatusSubItem> statusItems(const std::vector<UserDB>& users) {
    QList<StatusSubItem> items;
    for (const UserDB& user : users) {
        StatusSubItem item;
        // The subscription takes the raw pin and the app id as two fields, not the combined key in
        // pin.
        item.uid = user.rawPin.value_or(QString());
        item.app = user.appID.value_or(QString());
        items.append(item);
    }
    return items;
}

} // namespace

// search_ is built from session_, not from the parameter, which has been moved from by then; this
// works because session_ is declared before search_. As a child of this object, search_ is deleted
// by Qt.
MateList::MateList(std::shared_ptr<Session> session, ContactListService& service, QObject* parent)
    : Presenter(parent), session_(std::move(session)), service_(service),
      search_(new ColleagueSearch(service, session_, this)) {
    connect(search_, &Presenter::busy, this, &Presenter::busy);
    connect(search_, &Presenter::busyEnded, this, &Presenter::busyEnded);
    connect(search_, &ColleagueSearch::found, this, [this](const ContactSections& found) {
        // The colleagues this search found, by key; none after a failure.
        filterArray_ = search_->storedUsers(found);
        emit searchFound();
    });
}

// Defined here because the header only forward-declares LiveResults, and the unique_ptr needs the
// complete type to delete it.
MateList::~MateList() = default;

bool MateList::isAgent(const UserDB& user) const {
    return session_ && user.pin.value_or(QString()) == session_->appPin();
}

void MateList::setLook(Look look) {
    look_ = std::move(look);
    emit lookChanged();
}

// ---------------------------------------------------------------- loading

void MateList::start() {
    // 0 stands for no group set and falls back to the root.
    if (groupID_ == 0) {
        groupID_ = ContactListService::kRootGroup;
    }
    if (!isTransferMode()) {
        setLook({Look::Kind::Switch, QStringLiteral("全部"), QStringLiteral("在线")});
        doGetData();
        return;
    }
    if (onlyTransUser_) {
        setLook({Look::Kind::ColleaguesOnly, {}, {}});
        translateToUser_ = true;
        doGetData();
        return;
    }
    if (!session_) {
        // Signed out: there is nobody to ask for the consult groups.
        transferGroupsAnswered(std::nullopt);
        return;
    }
    emit busy(QString());
    setLook({Look::Kind::Nothing, {}, {}});
    QPointer<MateList> self(this);
    service_.getTransferGroupWithCPin(
        *session_, traslateUser_->rawPin.value_or(QString()), traslateUser_->appID.value_or(QString()),
        [self](const std::optional<QJsonArray>& reply) {
            if (!self) {
                return;
            }
            // Ended before the answer is handled, because doGetData() may raise the indicator
            // again for the colleagues.
            emit self->busyEnded();
            // Stays empty without a reply, while a reply with no entries gives an empty list. Both
            // lead to the colleagues alone.
            std::optional<QList<GroupEntry>> groups;
            if (reply) {
                groups.emplace();
                for (const QJsonValue& group : *reply) {
                    const QJsonObject entry = group.toObject();
                    groups->append(GroupEntry{getStringElementForKey(entry, QStringLiteral("name")),
                                              getIntegerElementForKey(entry, QStringLiteral("id"))});
                }
            }
            self->transferGroupsAnswered(groups);
        });
}

void MateList::transferGroupsAnswered(const std::optional<QList<GroupEntry>>& groups) {
    if (groups && !groups->isEmpty()) {
        translateToUser_ = false;
        transGroups_.append(*groups);
        setLook({Look::Kind::Switch, QStringLiteral("咨询组"), QStringLiteral("联系人")});
    } else {
        setLook({Look::Kind::ColleaguesOnly, {}, {}});
        translateToUser_ = true;
    }
    doGetData();
}

void MateList::appeared() {
    if (!isTransferMode() && groupID_ == ContactListService::kRootGroup) {
        doGetData();
    }
}

void MateList::doGetData() {
    QPointer<MateList> self(this);
    using Groups = QList<GroupItem>;
    using Contacts = std::optional<ContactSections>;
    using Error = std::optional<LogicError>;
    if (!isTransferMode()) {
        // The callback gets a copy of this flag, so busyEnded() matches the busy() sent here even
        // if groupID_ changes in the meantime. The root loads without an indicator.
        const bool busy = groupID_ != ContactListService::kRootGroup;
        if (busy) {
            emit this->busy(QString());
        }
        service_.requestContacts(session_, groupID_, QString(),
                                 [self, busy](const Groups&, const Contacts&, const Error&) {
                                     if (!self) {
                                         return;
                                     }
                                     if (busy) {
                                         emit self->busyEnded();
                                     }
                                     self->initMateData();
                                 });
        return;
    }
    // The consult groups are already in transGroups_, so showing them needs no request.
    if (!translateToUser_) {
        initTranslateData();
        return;
    }
    emit busy(QString());
    service_.requestContacts(session_, groupID_, QString(),
                             [self](const Groups&, const Contacts&, const Error&) {
                                 if (!self) {
                                     return;
                                 }
                                 // Signed out while the request ran: the indicator ends and the
                                 // list stays as it was.
                                 if (!self->session_ || !self->session_->isLogined()) {
                                     emit self->busyEnded();
                                     return;
                                 }
                                 self->colleaguesLoaded();
                             });
}

void MateList::colleaguesLoaded() {
    // A first list with the presence the store holds, a second once it is refreshed.
    initTranslateData();
    // Must follow initTranslateData(), which fills resetUsers_ from the store.
    const QList<StatusSubItem> items = statusItems(resetUsers_);
    if (items.isEmpty()) {
        resetMateData();
        emit busyEnded();
        return;
    }
    QPointer<MateList> self(this);
    if (!session_) {
        emit busyEnded();
        return;
    }
    session_->sendStatusSubForTransfer(items, [self](const std::shared_ptr<MessageModel>&) {
        if (!self) {
            return;
        }
        // The agent may have switched to the consult groups during the wait; the colleagues must
        // not replace them then.
        if (self->translateToUser_) {
            self->initTransOnlineData();
            self->resetMateData();
        }
        emit self->busyEnded();
    });
}

// ---------------------------------------------------------------- queries

void MateList::followQuery(store::Predicate where) {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    // Dropped before anything can fail, so a missing store or a failed read leaves no controller,
    // which the readers below take as no users.
    resultsController_.reset();
    if (!store) {
        return;
    }
    try {
        resultsController_ = std::make_unique<store::LiveResults<UserDB>>(
            store, store::Fetch<UserDB>{std::move(where), {store::asc(&UserDB::pin)}, 0, std::nullopt});
    } catch (const std::exception& e) {
        Log::info(
            QStringLiteral("error: the colleagues cannot be read: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QPointer<MateList> self(this);
    // The callback reports later changes. The first result has to be fetched by the caller, as
    // initMateData() does with resetMateData().
    resultsController_->setOnChange([self](const store::ResultChanges&) {
        if (self) {
            self->resetMateData();
        }
    });
}

void MateList::initTransOnlineData() {
    // Offline (0) and presence 3 cannot take a customer; the agent is not a target.
    followQuery(store::key(&UserDB::presence) != qint64(0) && store::key(&UserDB::presence) != qint64(3) &&
                store::key(&UserDB::pin) != (session_ ? session_->appPin() : QString()) &&
                store::key(&UserDB::orgGroupId) == groupID_);
    // In a group where the agent has presence 1 and three others have 0, 2 and 3, only the one
    // with 2 is left.
    resetUsers_ = resultsController_ ? resultsController_->objectsCopy() : std::vector<UserDB>();
}

void MateList::initMateData() {
    // Without a store the rows stay as they are and changed() is not emitted.
    if (!session_ || !session_->store()) {
        return;
    }
    store::Predicate where = store::key(&UserDB::orgGroupId) == groupID_;
    if (onlineOnly_) {
        where = where && store::key(&UserDB::presence) != qint64(0);
    }
    followQuery(std::move(where));
    resetMateData();
}

void MateList::initTranslateData() {
    if (translateToUser_) {
        resetGroups_.clear();
        initTransOnlineData();
        resetMateData();
        return;
    }
    // The live query has to go first: a presence change would otherwise run resetMateData() and
    // put the organisation's sub-groups in place of the consult groups.
    resultsController_.reset();
    resetGroups_ = transGroups_;
    // With no users the member sections come out empty and the consult groups stand alone.
    resetUsers_.clear();
    resetData();
}

void MateList::resetMateData() {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        return;
    }
    resetUsers_ = resultsController_ ? resultsController_->objectsCopy() : std::vector<UserDB>();
    resetGroups_.clear();
    for (const OrgGroupDB& group : store->main().fetch<OrgGroupDB>(
             store::key(&OrgGroupDB::owerId) == groupID_, {store::asc(&OrgGroupDB::name)})) {
        // A group stored as its own owner would otherwise appear as a sub-group of itself. A
        // missing gid counts as 0.
        if (group.gid.value_or(0) != groupID_) {
            resetGroups_.append(GroupEntry{group.name.value_or(QString()), group.gid.value_or(0)});
        }
    }
    resetData();
}

void MateList::resetData() {
    dataArray_ = UserSections::sections(resetUsers_);
    if (session_) {
        // Repeated on each rebuild, so the subscription request matches the members now shown.
        session_->status_subSomeBody(statusItems(resetUsers_));
    }
    emit changed();
}

// ---------------------------------------------------------------- switch and search

void MateList::tapOnline(int index) {
    if (isTransferMode()) {
        // Segment 0 is the consult groups and 1 the colleagues. Switching reads what the store
        // already holds and sends no request for contacts.
        translateToUser_ = index != 0;
        initTranslateData();
        return;
    }
    onlineOnly_ = index != 0;
    initMateData();
}

void MateList::filterContentForSearchText(const QString& text) {
    if (!isTransferMode()) {
        // filterArray_ keeps its former content until the answer arrives through the connection
        // made in the constructor.
        search_->search(text);
        return;
    }
    // Joined section by section, so the hits keep the order shown on screen. The result is ready
    // on return, and searchFound() is not emitted.
    std::vector<UserDB> members;
    for (const UserSections::Section& section : dataArray_) {
        members.insert(members.end(), section.keyArray.begin(), section.keyArray.end());
    }
    filterArray_ = UserSections::search(members, text);
}
