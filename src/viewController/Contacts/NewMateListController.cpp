#include "viewController/Contacts/NewMateListController.h"

#include "LogicManager/LogicManager.h"
#include "LogicManager/Session.h"
#include "Service/ContactListService.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "cell/ContactListCell.h"
#include "platform/log/Log.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "view/AppShell.h"
#include "view/EmptyListCell.h"
#include "view/OfflineBanner.h"
#include "viewController/Contacts/ContactListViewController.h"
#include "viewController/Contacts/ContactSearch.h"

#include <QLabel>
#include <QPointer>

NewMateListController::NewMateListController(QWidget* parent)
    : QWBaseController(parent), service_(ContactListService::sharedInstance()),
      logic_(LogicManager::sharedLogicManager()), session_(Session::current()) {
    setTitle(QStringLiteral("联系人"));
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("mateTable"));
    search = new ContactSearch(tableView, service_, logic_, session_);
}

NewMateListController::~NewMateListController() = default;

void NewMateListController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("NewMateListController"),
                               [] { return new NewMateListController(); });
}

void NewMateListController::viewDidLoad() {
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(ContactListCell::kReuseIdentifier, [] { return new ContactListCell(); });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setBackgroundColor(QColor(0xe5, 0xe5, 0xe5));
    connect(&Session::announcer(), &SessionAnnouncer::offlineChanged, this,
            &NewMateListController::offlineNoti);
}

void NewMateListController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    if (dataArray_.isEmpty()) {
        doGetDatas();
    } else {
        tableView->reloadData();
    }
}

void NewMateListController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    layoutList();
}

void NewMateListController::layoutList() {
    search->searchBar()->setGeometry(0, layTableTop_, width(), SearchDisplayController::kBarHeight);
    const int top = layTableTop_ + SearchDisplayController::kBarHeight;
    tableView->setGeometry(0, top, width(), std::max(0, height() - top));
}

void NewMateListController::doGetDatas() {
    QPointer<NewMateListController> self(this);
    service_.requestContacts(ContactListService::kRootGroup, QStringLiteral("联系人"),
                             [self](const QList<GroupItem>& groups, const std::optional<ContactSections>&,
                                    const std::optional<LogicError>&) {
                                 if (!self) {
                                     return;
                                 }
                                 self->dataArray_.clear();
                                 if (groups.isEmpty()) {
                                     Log::info(QStringLiteral("没有数据"));
                                     return;
                                 }
                                 self->dataArray_ = groups;
                                 self->tableView->reloadData();
                             });
}

void NewMateListController::offlineNoti(bool off) {
    layTableTop_ = off ? 20 : 0;
    OfflineBanner::HideOffLineTip(!off);
    layoutList();
}

int NewMateListController::numberOfRowsInSection(TableView*, int) {
    return std::max<int>(1, int(dataArray_.size()));
}

int NewMateListController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return dataArray_.isEmpty() ? table->viewport()->height() : kRowHeight;
}

TableViewCell* NewMateListController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (dataArray_.isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无数据"));
        return empty;
    }
    auto* cell = static_cast<ContactListCell*>(
        table->dequeueReusableCellWithIdentifier(ContactListCell::kReuseIdentifier));
    cell->fillWithObject(dataArray_.value(indexPath.row));
    return cell;
}

void NewMateListController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    if (dataArray_.isEmpty() || !navigationController()) {
        return;
    }
    auto* drill = new ContactListViewController(service_, logic_, session_);
    drill->groupItem = dataArray_.value(indexPath.row);
    if (AppShell* shell = AppShell::shared()) {
        shell->currentNavPush(drill);
    } else {
        delete drill;
    }
}
