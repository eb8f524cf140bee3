#pragma once

#include "DBModel/UserDB.h"
#include "presenter/Presenter.h"
#include "presenter/contacts/UserSections.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ColleagueSearch;
class ContactListService;
class Session;
namespace store {
template <class E> class LiveResults;
class Predicate;
} // namespace store

// One group of the organisation tree as a list of colleagues, in two uses.
//
// Browse (no customer given): the group's sub-groups on top, then its members in A-Z sections,
// all or online only; the search asks the server.
//
// Transfer-target picker (a customer given): the customer's consult groups and, on the switch's
// other side, the sub-groups and online colleagues of the group (the agent, the offline and
// presence 3 left out), searched locally. Without consult groups, or opened from a group row of
// a picker, the colleagues alone.
class MateList : public Presenter {
    Q_OBJECT
public:
    // A group row: a sub-group of the organisation or a consult group.
    struct GroupEntry {
        QString gname;
        qint64 gid = 0;
    };
    // What the title shows: the two-segment switch with its texts, the title "联系人" alone, or
    // nothing while the consult groups are asked for.
    struct Look {
        enum class Kind { Nothing, Switch, ColleaguesOnly } kind = Kind::Nothing;
        QString first;
        QString second;
    };

    MateList(std::shared_ptr<Session> session, ContactListService& service, QObject* parent = nullptr);
    ~MateList() override;

    // ---- Opening properties, set before start ----
    void setTraslateUser(const UserDB& user) { traslateUser_ = user; }
    void setGroupID(qint64 groupId) { groupID_ = groupId; }
    void setOnlyTransUser(bool only) { onlyTransUser_ = only; }

    bool isTransferMode() const { return traslateUser_.has_value(); }
    const std::optional<UserDB>& traslateUser() const { return traslateUser_; }
    qint64 groupID() const { return groupID_; }
    // Transfer mode: colleagues shown (true) or consult groups (false).
    bool translateToUser() const { return translateToUser_; }
    const Look& look() const { return look_; }

    // ---- What the list shows ----
    // The group section (sub-groups or consult groups), empty when there is none.
    const QList<GroupEntry>& resetGroups() const { return resetGroups_; }
    // The members in their A-Z sections.
    const QList<UserSections::Section>& dataArray() const { return dataArray_; }
    const std::vector<UserDB>& filterArray() const { return filterArray_; }
    bool isEmptyList() const { return dataArray_.isEmpty() && resetGroups_.isEmpty(); }
    // The agent's own row, which opens nothing.
    bool isAgent(const UserDB& user) const;

    // ---- Actions ----
    // The screen loaded: the list is asked for (in transfer mode after the consult groups).
    void start();
    // The screen came into view again: the root of the colleague list is fetched again.
    void appeared();
    void doGetData();
    // The switch's segment (0 or 1).
    void tapOnline(int index);
    // Transfer mode: the local search over the members shown, at once. Browsing: the server's
    // search; searchFound() follows.
    void filterContentForSearchText(const QString& text);

signals:
    void lookChanged();
    // The rows changed.
    void changed();
    // The server's search answered (filterArray holds what it found).
    void searchFound();

private:
    void setLook(Look look);
    void transferGroupsAnswered(const std::optional<QList<GroupEntry>>& groups);
    void initTransOnlineData();
    void initMateData();
    void initTranslateData();
    void colleaguesLoaded();
    void followQuery(store::Predicate where);
    void resetMateData();
    void resetData();

    std::shared_ptr<Session> session_;
    ContactListService& service_;
    ColleagueSearch* search_;
    std::optional<UserDB> traslateUser_;
    qint64 groupID_ = 0;
    bool onlyTransUser_ = false;
    bool translateToUser_ = false;
    bool onlineOnly_ = false;
    Look look_;

    std::unique_ptr<store::LiveResults<UserDB>> resultsController_;
    std::vector<UserDB> resetUsers_;
    QList<GroupEntry> resetGroups_;
    QList<GroupEntry> transGroups_;
    QList<UserSections::Section> dataArray_;
    std::vector<UserDB> filterArray_;
};
