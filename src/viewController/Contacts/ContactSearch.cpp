#include "viewController/Contacts/ContactSearch.h"
#include "LogicManager/Session.h"

#include "DBModel/ShopDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatScreen.h"
#include "LogicManager/LogicManager.h"
#include "Service/ContactListService.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWBaseController.h"
#include "cell/UserInfoCell.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "view/AppShell.h"
#include "view/EmptyListCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

ContactSearch::ContactSearch(TableView* contentsTable, ContactListService& service, LogicManager& logic,
                             std::shared_ptr<Session> session)
    : QObject(contentsTable), service_(service), logic_(logic), session_(std::move(session)) {
    display_ = new SearchDisplayController(contentsTable);
    TableView* results = display_->searchResultsTableView();
    results->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    results->registerCell(UserInfoCell::kReuseIdentifier, [] { return new UserInfoCell(); });
    results->setSectionHeaderHeight(kHeaderHeight);
    results->setDataSource(this);
    results->setDelegate(this);
    display_->setSearchHandler(
        [](const QString& text) { Log::info(QStringLiteral("search key:%1").arg(text)); });
    connect(display_->searchField(), &QLineEdit::returnPressed, this, [this] {
        display_->searchField()->clearFocus();
        filterContentForSearchText(display_->searchField()->text());
    });
    connect(display_->cancelButton(), &QPushButton::clicked, this, [this] { filterArray_.clear(); });
}

QWidget* ContactSearch::searchBar() const {
    return display_->searchBar();
}

TableView* ContactSearch::resultsTable() const {
    return display_->searchResultsTableView();
}

void ContactSearch::filterContentForSearchText(const QString& text) {
    searchColleagues(service_, logic_, text, this, [this](const ContactSections& found) {
        filterArray_ = found;
        resultsTable()->reloadData();
    });
}

void ContactSearch::searchColleagues(ContactListService& service, LogicManager& logic, const QString& text,
                                     QObject* owner, std::function<void(const ContactSections& found)> done) {
    CDQWProgressHUD::showHUDWithText(QStringLiteral("搜索中"));
    QPointer<QObject> alive(owner);
    service.search(QString(), text, logic.getCurrentShop().shopID.value_or(QString()),
                   [alive, done](const ContactSections& found, const std::optional<LogicError>& error) {
                       Log::info(
                           QStringLiteral("======%1 found%2")
                               .arg(found.size())
                               .arg(error ? QStringLiteral(", ") + error->localizedDescription : QString()));
                       CDQWProgressHUD::hideHUD();
                       if (alive) {
                           done(found);
                       }
                   });
}

void ContactSearch::openChat(const std::shared_ptr<store::Store>& store, const UserItem& item) {
    const std::optional<UserDB> user =
        store ? store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(item.pin, item.appId))
              : std::nullopt;
    if (!user) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("用户信息获取失败"));
        return;
    }
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
    if (auto* chat = dynamic_cast<ChatScreen*>(screen)) {
        chat->setUserModel(*user);
    } else {
        delete screen;
        screen = new QWBaseController();
        screen->setTitle(user->nick.value_or(QString()));
        screen->setHidesBottomBarWhenPushed(true);
    }
    if (AppShell* shell = AppShell::shared()) {
        shell->currentNavPush(screen);
    } else {
        delete screen;
    }
}

int ContactSearch::numberOfSectionsInTableView(TableView*) {
    return std::max<int>(1, int(filterArray_.size()));
}

int ContactSearch::numberOfRowsInSection(TableView*, int section) {
    return filterArray_.isEmpty() ? 1 : int(filterArray_.value(section).second.size());
}

QString ContactSearch::titleForHeaderInSection(TableView*, int section) {
    return filterArray_.value(section).first;
}

QStringList ContactSearch::sectionIndexTitlesForTableView(TableView*) {
    QStringList titles;
    for (const auto& section : filterArray_) {
        titles << section.first;
    }
    return titles;
}

int ContactSearch::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return filterArray_.isEmpty() ? table->viewport()->height() : kRowHeight;
}

int ContactSearch::heightForHeaderInSection(TableView*, int section) {
    return filterArray_.value(section).first.isEmpty() ? 0 : kHeaderHeight;
}

TableViewCell* ContactSearch::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (filterArray_.isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关数据"));
        return empty;
    }
    auto* cell =
        static_cast<UserInfoCell*>(table->dequeueReusableCellWithIdentifier(UserInfoCell::kReuseIdentifier));
    cell->fillWithUserItem(filterArray_.value(indexPath.section).second.value(indexPath.row));
    return cell;
}

void ContactSearch::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    if (filterArray_.isEmpty()) {
        return;
    }
    const QList<UserItem>& rows = filterArray_.value(indexPath.section).second;
    if (indexPath.row < rows.size()) {
        openChat(session_ ? session_->store() : nullptr, rows.at(indexPath.row));
    }
    display_->searchField()->clearFocus();
}
