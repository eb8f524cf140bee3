#include "viewController/Contacts/ContactListViewController.h"
#include "LogicManager/Session.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/LogicManager.h"
#include "cell/ContactListCell.h"
#include "cell/ContactListSectionCell.h"
#include "cell/UserInfoCell.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Theme.h"
#include "view/EmptyListCell.h"
#include "viewController/Contacts/ContactSearch.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

ContactListViewController::ContactListViewController(ContactListService& service, LogicManager& logic,
                                                     std::shared_ptr<Session> session, QWidget* parent)
    : QWBaseController(parent), service_(service), session_(std::move(session)) {
    setHidesBottomBarWhenPushed(true);
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("groupTable"));
    search = new ContactSearch(tableView, service_, logic, session_);
    titleButton = new QPushButton();
    titleButton->setObjectName(QStringLiteral("titleButton"));
    titleButton->setFlat(true);
    titleButton->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    cateLabel = new QLabel(titleButton);
    cateLabel->setObjectName(QStringLiteral("cateLabel"));
    cateLabel->setFont(Theme::font(17, true));
    cateLabel->setAlignment(Qt::AlignCenter);
    cateLabel->setStyleSheet(QStringLiteral("color:white;"));
    cateLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleButton->setFixedSize(200, 44);
    cateLabel->setGeometry(0, 0, 200, 44);
    connect(titleButton, &QPushButton::clicked, this, [this] { navBtnClicked(); });
    setTitleView(titleButton);
    popView = new class DWPOPView(this);
    popView->hide();
}

ContactListViewController::~ContactListViewController() {
    if (store_ && storeToken_ != 0) {
        store_->removeObserver(storeToken_);
    }
}

void ContactListViewController::viewDidLoad() {
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(ContactListCell::kReuseIdentifier, [] { return new ContactListCell(); });
    tableView->registerCell(ContactListSectionCell::kReuseIdentifier,
                            [] { return new ContactListSectionCell(); });
    tableView->registerCell(UserInfoCell::kReuseIdentifier, [] { return new UserInfoCell(); });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setSectionHeaderHeight(20);
    popView->setDelegate(this);
    popView->fillWithObject(service_.parentGroups());
    store_ = session_ ? session_->store() : nullptr;
    if (store_) {
        QPointer<ContactListViewController> self(this);
        storeToken_ = store_->addObserver([self](const store::StoreChanges& changes) {
            if (self) {
                self->refreshPresence(changes);
            }
        });
    }
    breadcrumbDepth_ = service_.titleManager().groupTitleArray.size();
    doGetDatas();
    cateLabel->setText(groupItem.groupName);
    setTitle(groupItem.groupName);
}

void ContactListViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    search->searchBar()->setGeometry(0, 0, width(), SearchDisplayController::kBarHeight);
    tableView->setGeometry(0, SearchDisplayController::kBarHeight, width(),
                           std::max(0, height() - SearchDisplayController::kBarHeight));
    popView->setGeometry(rect());
}

void ContactListViewController::doGetDatas() {
    QPointer<ContactListViewController> self(this);
    service_.requestContacts(groupItem.groupId, groupItem.groupName,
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
                                 first.second.append(Row{Row::Kind::Switch, {}, {}});
                                 self->dataArray_.append(first);
                                 self->setMembers(contacts.value_or(ContactSections()));
                             });
}

void ContactListViewController::setMembers(const ContactSections& sections) {
    dataArray_.erase(dataArray_.begin() + std::min<qsizetype>(1, dataArray_.size()), dataArray_.end());
    for (const auto& [title, users] : sections) {
        Section section{title, {}};
        for (const UserItem& user : users) {
            section.second.append(Row{Row::Kind::User, {}, user});
        }
        dataArray_.append(section);
    }
    memberRows_.clear();
    for (int s = 0; s < int(dataArray_.size()); ++s) {
        const QList<Row>& rows = dataArray_[s].second;
        for (int r = 0; r < int(rows.size()); ++r) {
            if (rows[r].kind == Row::Kind::User) {
                memberRows_[LogicManager::getAppPin(rows[r].user.pin, rows[r].user.appId)].append({s, r});
            }
        }
    }
    memberIds_.clear();
    if (store_) {
        // A few hundred keys a read, well inside the store's limit of bound values.
        constexpr int kKeysPerRead = 500;
        const QList<QString> keys = memberRows_.keys();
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
    tableView->reloadData();
}

void ContactListViewController::refreshPresence(const store::StoreChanges& changes) {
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
        memberIds_.insert(user.id);
        for (const auto& [s, r] : *found) {
            Row& row = dataArray_[s].second[r];
            if (row.user.presence != user.presence.value_or(0)) {
                row.user.presence = user.presence.value_or(0);
                changed = true;
            }
        }
    }
    if (changed) {
        tableView->reloadData();
    }
}

void ContactListViewController::contactListSectionCell(int index) {
    if (index == 0) {
        setMembers(service_.allContacts());
    } else if (index == 1) {
        setMembers(service_.onlineContacts(store_));
    }
}

void ContactListViewController::navBtnClicked() {
    popView->fillWithObject(service_.parentGroups());
    popView->setGeometry(rect());
    popView->raise();
    popView->showAnimation();
}

void ContactListViewController::DWPOPView(class DWPOPView*, const GroupItem& item) {
    Log::info(QStringLiteral("===clicled...."));
    cateLabel->setText(item.groupName);
    if (item.groupId == ContactListService::kRootGroup) {
        service_.backToParent(item.groupId);
        if (NavigationController* nav = navigationController()) {
            nav->popViewControllerAnimated(true);
        }
        return;
    }
    groupItem = item;
    doGetDatas();
    service_.backToParent(item.groupId);
}

bool ContactListViewController::navigationShouldPopOnBackButton() {
    // The groups opened in place go too: the screen below must not offer them.
    while (service_.titleManager().groupTitleArray.size() > breadcrumbDepth_) {
        service_.back();
    }
    return true;
}

int ContactListViewController::numberOfSectionsInTableView(TableView*) {
    return std::max<int>(1, int(dataArray_.size()));
}

int ContactListViewController::numberOfRowsInSection(TableView*, int section) {
    if (dataArray_.isEmpty()) {
        return 1;
    }
    return int(dataArray_.value(section).second.size());
}

QString ContactListViewController::titleForHeaderInSection(TableView*, int section) {
    return dataArray_.value(section).first;
}

QStringList ContactListViewController::sectionIndexTitlesForTableView(TableView*) {
    QStringList titles;
    for (const Section& section : dataArray_) {
        titles << section.first;
    }
    return titles;
}

int ContactListViewController::heightForHeaderInSection(TableView*, int section) {
    return dataArray_.isEmpty() || dataArray_.value(section).first.isEmpty() ? 0 : 20;
}

int ContactListViewController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return dataArray_.isEmpty() ? table->viewport()->height() : kRowHeight;
}

TableViewCell* ContactListViewController::cellForRowAtIndexPath(TableView* table,
                                                                const IndexPath& indexPath) {
    if (dataArray_.isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关数据"));
        return empty;
    }
    const Row row = dataArray_.value(indexPath.section).second.value(indexPath.row);
    switch (row.kind) {
    case Row::Kind::Group: {
        auto* cell = static_cast<ContactListCell*>(
            tableView->dequeueReusableCellWithIdentifier(ContactListCell::kReuseIdentifier));
        cell->fillWithObject(row.group);
        return cell;
    }
    case Row::Kind::Switch: {
        auto* cell = static_cast<ContactListSectionCell*>(
            tableView->dequeueReusableCellWithIdentifier(ContactListSectionCell::kReuseIdentifier));
        QPointer<ContactListViewController> self(this);
        cell->setDelegate([self](int index) {
            if (self) {
                self->contactListSectionCell(index);
            }
        });
        return cell;
    }
    case Row::Kind::User:
        break;
    }
    auto* cell = static_cast<UserInfoCell*>(
        tableView->dequeueReusableCellWithIdentifier(UserInfoCell::kReuseIdentifier));
    cell->fillWithUserItem(row.user);
    return cell;
}

void ContactListViewController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    if (dataArray_.isEmpty()) {
        return;
    }
    const Row row = dataArray_.value(indexPath.section).second.value(indexPath.row);
    if (row.kind == Row::Kind::Group) {
        groupItem = row.group;
        cateLabel->setText(row.group.groupName);
        setTitle(row.group.groupName);
        doGetDatas();
        return;
    }
    if (row.kind == Row::Kind::User) {
        ContactSearch::openChat(store_, row.user);
    }
}
