#include "viewController/Contacts/BlackViewController.h"
#include "LogicManager/Session.h"

#include "DBModel/UserStore.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "cell/UserInfoCell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "protocol/ContactBodies.h"
#include "protocol/MessageModel.h"
#include "view/EmptyListCell.h"

#include <QHash>
#include <QLabel>
#include <QPointer>

BlackViewController::BlackViewController(QWidget* parent)
    : QWBaseController(parent), session_(Session::current()) {
    setHidesBottomBarWhenPushed(true);
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("blackTable"));
    searchDisplay = new SearchDisplayController(tableView);
}

void BlackViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("BlackVC"),
                               [] { return new BlackViewController(); });
}

void BlackViewController::viewDidLoad() {
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(UserInfoCell::kReuseIdentifier, [] { return new UserInfoCell(); });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setSectionHeaderHeight(20);
    TableView* results = searchDisplay->searchResultsTableView();
    results->setDataSource(this);
    results->setDelegate(this);
    searchDisplay->setSearchHandler([this](const QString& text) { filterContentForSearchText(text); });
    setTitle(QStringLiteral("黑名单(同步中)"));
    QPointer<BlackViewController> self(this);
    dispatch::runOnMainAfter(kSyncTitleMs, [self] {
        if (self) {
            self->setTitle(QStringLiteral("黑名单"));
        }
    });
    initFetchresult();
    resetData();
}

void BlackViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    searchDisplay->searchBar()->setGeometry(0, 0, width(), SearchDisplayController::kBarHeight);
    tableView->setGeometry(0, SearchDisplayController::kBarHeight, width(),
                           std::max(0, height() - SearchDisplayController::kBarHeight));
    if (dataArray_.isEmpty()) {
        // The empty row is as high as the table: once the table has its new height, ask it again.
        QPointer<BlackViewController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) {
                    self->tableView->reloadData();
                }
            },
            Qt::QueuedConnection);
    }
}

void BlackViewController::initFetchresult() {
    if (!session_) {
        return;
    }
    if (const std::shared_ptr<store::Store> store = session_->store()) {
        try {
            resultsController_ = std::make_unique<store::LiveResults<UserDB>>(
                store, store::Fetch<UserDB>{store::key(&UserDB::isBlack) == true, {}, 0, std::nullopt});
            QPointer<BlackViewController> self(this);
            resultsController_->setOnChange([self](const store::ResultChanges&) {
                dispatch::runOnMain([self] {
                    if (self) {
                        self->resetData();
                    }
                });
            });
        } catch (const std::exception& e) {
            Log::info(QStringLiteral("ex:%1").arg(QString::fromUtf8(e.what())));
            resultsController_.reset();
        }
    }
    const bool empty = !resultsController_ || resultsController_->objects().empty();
    if (empty) {
        CDQWProgressHUD::showHUD();
    }
    QPointer<BlackViewController> self(this);
    session_->requests().GetAllBlackList([self, empty](const std::shared_ptr<MessageModel>& reply) {
        if (empty) {
            CDQWProgressHUD::hideHUD();
        }
        if (self) {
            self->dealBlackUsers(reply);
        }
    });
}

void BlackViewController::dealBlackUsers(const std::shared_ptr<MessageModel>& reply) {
    const auto body = reply ? reply->body<AllBlackListSubMsgModel>() : nullptr;
    const std::shared_ptr<store::Store> store = session_->store();
    if (!body || !store) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("黑名单同步失败"));
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        QHash<QString, UserDB> stored;
        for (const UserDB& user : w.fetch<UserDB>(store::key(&UserDB::isBlack) == true)) {
            stored.insert(user.pin.value_or(QString()), user);
        }
        for (const BlacklistItem& item : body->blacklist) {
            const QString key = LogicManager::getAppPin(item.pin, item.app);
            if (auto it = stored.find(key); it != stored.end()) {
                if (!item.nickname.isEmpty()) {
                    w.set(*it, &UserDB::nick, std::optional<QString>(item.nickname));
                }
                stored.erase(it);
                continue;
            }
            UserDB user = LogicManager::sharedLogicManager().createUserWithPin(item.pin, item.nickname, 0,
                                                                               item.app, &w);
            w.set(user, &UserDB::isBlack, std::optional<bool>(true));
        }
        for (UserDB& left : stored) {
            w.set(left, &UserDB::isBlack, std::optional<bool>(false));
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: the blacklist was not stored"));
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("黑名单同步失败"));
    }
}

void BlackViewController::resetData() {
    searchIndex_ =
        UserSections::SearchIndex(resultsController_ ? resultsController_->objects() : std::vector<UserDB>());
    // Positions into the list just replaced mean nothing now; the search runs again below.
    filterArray_.clear();
    dataArray_ = UserSections::sections(searchIndex_.users(), UserSections::NamelessBy::Pin);
    tableView->reloadData();
    searchDisplay->refresh();
}

std::vector<UserDB> BlackViewController::filterArray() const {
    std::vector<UserDB> found;
    for (const size_t i : filterArray_) {
        found.push_back(searchIndex_.users().at(i));
    }
    return found;
}

void BlackViewController::filterContentForSearchText(const QString& text) {
    filterArray_ = searchIndex_.search(text);
}

int BlackViewController::numberOfSectionsInTableView(TableView* table) {
    return table == tableView ? std::max<int>(1, int(dataArray_.size())) : 1;
}

int BlackViewController::numberOfRowsInSection(TableView* table, int section) {
    // Grey behind the empty row, white behind users.
    tableView->setBackgroundColor(table == tableView && dataArray_.isEmpty() ? QColor(0xe5, 0xe5, 0xe5)
                                                                             : QColor(Qt::white));
    if (table != tableView) {
        return int(filterArray_.size());
    }
    return dataArray_.isEmpty() ? 1 : int(dataArray_.value(section).keyArray.size());
}

QString BlackViewController::titleForHeaderInSection(TableView* table, int section) {
    return table == tableView ? dataArray_.value(section).indexKey : QString();
}

QStringList BlackViewController::sectionIndexTitlesForTableView(TableView* table) {
    QStringList titles;
    if (table == tableView) {
        for (const auto& section : dataArray_) {
            titles << section.indexKey;
        }
    }
    return titles;
}

int BlackViewController::heightForHeaderInSection(TableView* table, int) {
    return table == tableView && !dataArray_.isEmpty() ? 20 : 0;
}

int BlackViewController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return dataArray_.isEmpty() ? table->viewport()->height() : kRowHeight;
}

TableViewCell* BlackViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (table == tableView && dataArray_.isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            tableView->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关数据"));
        return empty;
    }
    auto* cell = static_cast<UserInfoCell*>(
        tableView->dequeueReusableCellWithIdentifier(UserInfoCell::kReuseIdentifier));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    if (table == tableView) {
        cell->fillWithUserDB(dataArray_.value(indexPath.section).keyArray.at(size_t(indexPath.row)));
    } else {
        cell->fillWithUserDB(searchIndex_.users().at(filterArray_.at(size_t(indexPath.row))));
    }
    return cell;
}

void BlackViewController::didSelectRowAtIndexPath(TableView*, const IndexPath&) {
    Log::info(QStringLiteral("click black user"));
}
