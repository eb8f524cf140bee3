/*
 * Shows the groups held by a RootGroups presenter as a flat table under a search bar and opens a
 * tapped group on a new screen. The table methods read the presenter's list directly, so no second
 * copy has to be kept in step. Appearing with an empty list starts a fetch, and the presenter's
 * changed signal makes the table ask for its rows again. An empty list is drawn as one placeholder
 * row, so the row count, height, cell and tap methods all have to test for it in the same way.
 */
#include "viewController/Contacts/NewMateListController.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "Service/ContactListService.h"
#include "cell/ContactListCell.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "view/AppShell.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"
#include "viewController/Contacts/ContactListViewController.h"
#include "viewController/Contacts/ContactSearch.h"

#include <QLabel>
#include <QPointer>

// presenter_ takes service_ and session_, which works because the header declares it after them:
// members are initialised in declaration order.
NewMateListController::NewMateListController(QWidget* parent)
    : QWBaseController(parent), service_(ContactListService::sharedInstance()),
      logic_(LogicManager::sharedLogicManager()), session_(CurrentSession::current()),
      presenter_(new RootGroups(service_, session_, this)) {
    setTitle(QStringLiteral("联系人"));
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("mateTable"));
    search = new ContactSearch(tableView, service_, session_);
    showPresenterNotices(*presenter_, this);
    connect(presenter_, &RootGroups::changed, tableView, &TableView::reloadData);
}

NewMateListController::~NewMateListController() = default;

void NewMateListController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("NewMateListController"),
                               [] { return new NewMateListController(); });
}

void NewMateListController::viewDidLoad() {
    // Both cell kinds have to be registered under these identifiers, because cellForRowAtIndexPath
    // casts the dequeued cell to the matching type without a check.
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(ContactListCell::kReuseIdentifier, [] { return new ContactListCell(); });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setBackgroundColor(QColor(0xe5, 0xe5, 0xe5));
    layoutList();
}

void NewMateListController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    // While the list is empty, each appearance asks for the groups again; once it is filled,
    // coming back only redraws it.
    if (dataArray().isEmpty()) {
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
    search->searchBar()->setGeometry(0, 0, width(), SearchDisplayController::kBarHeight);
    const int top = SearchDisplayController::kBarHeight;
    // The clamp keeps the table's height from going negative while the screen is shorter than the
    // search bar.
    tableView->setGeometry(0, top, width(), std::max(0, height() - top));
}

void NewMateListController::doGetDatas() {
    presenter_->doGetDatas();
}

int NewMateListController::numberOfRowsInSection(TableView*, int) {
    return std::max<int>(1, int(dataArray().size()));
}

int NewMateListController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return dataArray().isEmpty() ? table->viewport()->height() : kRowHeight;
}

TableViewCell* NewMateListController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (dataArray().isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无数据"));
        return empty;
    }
    auto* cell = static_cast<ContactListCell*>(
        table->dequeueReusableCellWithIdentifier(ContactListCell::kReuseIdentifier));
    cell->fillWithObject(dataArray().value(indexPath.row));
    return cell;
}

void NewMateListController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    if (dataArray().isEmpty() || !navigationController()) {
        return;
    }
    // The new screen has no parent, so it has to be deleted below when there is no shell to push
    // it.
    auto* drill = new ContactListViewController(service_, session_);
    drill->groupItem = dataArray().value(indexPath.row);
    if (AppShell* shell = AppShell::shared()) {
        shell->currentNavPush(drill);
    } else {
        delete drill;
    }
}
