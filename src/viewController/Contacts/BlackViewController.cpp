/*
 * Serves two tables from one data source: the blacklist itself and the search results laid over
 * it, told apart by comparing the table passed in with tableView. The users come from the
 * Blacklist presenter. Its changed signal leads to resetData, which reloads the list and then
 * repeats the search, so both tables follow the same data. An empty list is drawn as one row as
 * high as the table, its text taken from the state of the sync. Cells, sources and the search
 * handler are set up before the presenter is started.
 */
#include "viewController/Contacts/BlackViewController.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/Session.h"

#include "cell/UserInfoCell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"

#include <QLabel>
#include <QPointer>

BlackViewController::BlackViewController(QWidget* parent)
    : QWBaseController(parent), presenter_(new Blacklist(CurrentSession::current(), this)) {
    setHidesBottomBarWhenPushed(true);
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("blackTable"));
    searchDisplay = new SearchDisplayController(tableView);
    showPresenterNotices(*presenter_, this);
    // Connected here, before viewDidLoad calls start(), so that a change signalled while starting
    // already reaches the table.
    connect(presenter_, &Blacklist::changed, this, &BlackViewController::resetData);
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
    // The title loses its "syncing" suffix after 5000 ms, whatever the server has answered by
    // then; the outcome itself shows only in the empty row. The guarded pointer covers a screen
    // closed within those five seconds.
    dispatch::runOnMainAfter(kSyncTitleMs, [self] {
        if (self) {
            self->setTitle(QStringLiteral("黑名单"));
        }
    });
    // Comes last: a change signalled from here on makes the tables ask for cells and rows, which
    // needs the registrations and sources above.
    presenter_->start();
}

void BlackViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    searchDisplay->searchBar()->setGeometry(0, 0, width(), SearchDisplayController::kBarHeight);
    tableView->setGeometry(0, SearchDisplayController::kBarHeight, width(),
                           std::max(0, height() - SearchDisplayController::kBarHeight));
    if (dataArray().isEmpty()) {
        // The empty row is as high as the table: once the table has its new height, ask it again.
        QPointer<BlackViewController> self(this);
        // Queued, so the reload runs from the event loop after this resize has been handled, not
        // in the middle of it.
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

void BlackViewController::resetData() {
    tableView->reloadData();
    // The search runs again over the list just read.
    searchDisplay->refresh();
}

void BlackViewController::filterContentForSearchText(const QString& text) {
    presenter_->search(text);
}

int BlackViewController::numberOfSectionsInTableView(TableView* table) {
    // Users found by a search are one flat list without letters, so the results table has a single
    // section.
    if (table != tableView) {
        return 1;
    }
    // Grey behind the empty row, white behind users: decided with the rows, at each reload of the list.
    tableView->setBackgroundColor(dataArray().isEmpty() ? QColor(0xe5, 0xe5, 0xe5) : QColor(Qt::white));
    // At least one section, because the empty row needs one to stand in: 0 letters give 1 section,
    // 4 letters give 4.
    return std::max<int>(1, int(dataArray().size()));
}

int BlackViewController::numberOfRowsInSection(TableView* table, int section) {
    if (table != tableView) {
        return int(presenter_->filterCount());
    }
    return dataArray().isEmpty() ? 1 : int(dataArray().value(section).keyArray.size());
}

QString BlackViewController::titleForHeaderInSection(TableView* table, int section) {
    return table == tableView ? dataArray().value(section).indexKey : QString();
}

QStringList BlackViewController::sectionIndexTitlesForTableView(TableView* table) {
    QStringList titles;
    if (table == tableView) {
        for (const auto& section : dataArray()) {
            titles << section.indexKey;
        }
    }
    return titles;
}

int BlackViewController::heightForHeaderInSection(TableView* table, int) {
    return table == tableView && !dataArray().isEmpty() ? 20 : 0;
}

int BlackViewController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return dataArray().isEmpty() ? table->viewport()->height() : kRowHeight;
}

TableViewCell* BlackViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (table == tableView && dataArray().isEmpty()) {
        // The cast relies on viewDidLoad having registered an EmptyListCell under this identifier;
        // keep the two in step.
        auto* empty = static_cast<EmptyListCell*>(
            tableView->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        // "None" only once the server said so; nothing while its answer is awaited.
        switch (presenter_->sync()) {
        case Blacklist::Sync::Waiting:
            empty->tipLabel->clear();
            break;
        case Blacklist::Sync::Synced:
            empty->tipLabel->setText(QStringLiteral("暂无相关数据"));
            break;
        case Blacklist::Sync::Failed:
            empty->tipLabel->setText(QStringLiteral("黑名单同步失败"));
            break;
        }
        return empty;
    }
    // Rows of the results table are taken from tableView too, since the cell types are registered
    // on that table alone.
    auto* cell = static_cast<UserInfoCell*>(
        tableView->dequeueReusableCellWithIdentifier(UserInfoCell::kReuseIdentifier));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    if (table == tableView) {
        cell->fillWithUserDB(dataArray().value(indexPath.section).keyArray.at(size_t(indexPath.row)));
    } else {
        cell->fillWithUserDB(presenter_->found(size_t(indexPath.row)));
    }
    return cell;
}

void BlackViewController::didSelectRowAtIndexPath(TableView*, const IndexPath&) {
    Log::info(QStringLiteral("click black user"));
}
