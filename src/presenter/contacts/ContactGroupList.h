#pragma once

#include "Service/ContactListService.h"
#include "platform/store/Entity.h"
#include "presenter/Presenter.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>

#include <memory>

class Session;
namespace store {
class Store;
struct StoreChanges;
} // namespace store

// One group of the organisation tree: its sub-groups, the all/online switch and its members in
// A-Z sections, the members' presence following the store. A sub-group opens in place and
// extends the breadcrumb the contact screens share; leaving cuts it back to where it was when the
// list started.
class ContactGroupList : public Presenter {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { Group, Switch, User } kind = Kind::Group;
        GroupItem group;
        UserItem user;
    };
    using Section = QPair<QString, QList<Row>>;

    // The directory and the sign-in whose store holds the members.
    ContactGroupList(ContactListService& service, std::shared_ptr<Session> session,
                     QObject* parent = nullptr);
    ~ContactGroupList() override;

    // The open group.
    const GroupItem& groupItem() const { return groupItem_; }
    const QList<Section>& dataArray() const { return dataArray_; }
    // The groups above the open one, for the title's drop-down.
    QList<GroupItem> parentGroups() const { return service_.parentGroups(); }

    // Starts on the group: follows the store and asks for the group's rows.
    void start(const GroupItem& group);
    // Asks for the open group's rows again.
    void doGetDatas();
    // Opens a sub-group in place.
    void openGroup(const GroupItem& group);
    // A group of the breadcrumb chosen: answers false when it is the root, which the list leaves
    // (the breadcrumb goes back to it); otherwise it opens in place.
    bool chooseFromBreadcrumb(const GroupItem& group);
    // The switch: all members (0) or those online (1).
    void showMembers(int index);
    // The list is left: the groups opened in place leave the breadcrumb too.
    void leave();

signals:
    // The rows changed (after a group's rows came, the switch or a presence change).
    void changed();

private:
    void setMembers(const ContactSections& sections);
    // Presence changes of shown members: the user rows a save changed, read back in one query.
    void refreshPresence(const store::StoreChanges& changes);

    ContactListService& service_;
    std::shared_ptr<Session> session_;
    GroupItem groupItem_;
    QList<Section> dataArray_;
    // The listed members by their user key, each with its rows (section, row): a store change
    // looks up only the users it changed.
    QHash<QString, QList<QPair<int, int>>> memberRows_;
    // The store ids of the listed members' user rows.
    QSet<store::ObjectId> memberIds_;
    // How long the breadcrumb was before this list opened its first group.
    qsizetype breadcrumbDepth_ = 0;
    std::shared_ptr<store::Store> store_;
    int storeToken_ = 0;
};
