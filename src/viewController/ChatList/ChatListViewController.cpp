/*
 * Shows the conversations with their search, filter and menus, and opens the chat of a selected
 * row. ConversationList holds the rows and carries out the changes; the screen forwards actions to
 * it and redraws on its signals, in full for changed and row by row for rowsChanged. Two tables
 * share the callbacks here: the main one reads rows(), the search results read filterArray_, so
 * most callbacks first ask which table is calling. The list is created in viewDidLoad, and methods
 * that may run earlier test for it.
 */
#include "viewController/ChatList/ChatListViewController.h"

#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "cell/ChatListTableViewCell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/conversations/ConversationList.h"
#include "view/AppShell.h"
#include "view/ChatToOpen.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// The button is made without a parent; the constructor passes it on as a bar item.
QPushButton* barButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFixedSize(44, 44);
    button->setFont(Theme::font(15, true));
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:white;}"));
    return button;
}

} // namespace

ChatListViewController::ChatListViewController(QWidget* parent)
    : QWBaseController(parent), session_(CurrentSession::current()),
      logic_(LogicManager::sharedLogicManager()), shell_(AppShell::shared()) {
    setTitle(QStringLiteral("消息"));
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("chatListTable"));
    searchDisplay = new SearchDisplayController(tableView);
    filterButton = barButton(QStringLiteral("筛选"), QStringLiteral("filterButton"));
    moreButton = barButton(QStringLiteral("···"), QStringLiteral("moreButton"));
    connect(filterButton, &QPushButton::clicked, this, [this] { filterAction(); });
    connect(moreButton, &QPushButton::clicked, this, [this] { moreFunction(); });
    setLeftBarItem(filterButton);
    setRightBarItem(moreButton);
}

ChatListViewController::~ChatListViewController() = default;

void ChatListViewController::registerScreen() {
    // Registers a way to make the screen, not a screen: the function runs when the storyboard is
    // asked for this name, so the registration has to come first.
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("ChatListController"),
                               [] { return new ChatListViewController(); });
}

void ChatListViewController::viewDidLoad() {
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(ChatListTableViewCell::kReuseIdentifier, [this] {
        auto* cell = new ChatListTableViewCell();
        // The delegate is set when a cell is made, so a reused cell keeps it and
        // cellForRowAtIndexPath need not set it.
        cell->setDelegate(this);
        return cell;
    });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    TableView* results = searchDisplay->searchResultsTableView();
    results->setDataSource(this);
    results->setDelegate(this);
    searchDisplay->setSearchHandler([this](const QString& text) { filterContentForSearchText(text); });
    // Up to this line rows() answers with an empty list, so a table that asks early gets the empty
    // cell. The connections below need the object, so it must come before them.
    list_ = new ConversationList(session_, this);
    showPresenterNotices(*list_, this);
    connect(list_, &ConversationList::changed, this, &ChatListViewController::controllerDidChangeContent);
    connect(list_, &ConversationList::rowsChanged, this, &ChatListViewController::rowsDidChange);
    // Under a pointer at rest the rows stay put, so that a click opens the customer looked at; the
    // order by time catches up when the pointer leaves the list (or the list is hidden).
    connect(tableView, &TableView::pointerOverChanged, list_, &ConversationList::setOrderHeld);
    // The signal reports changes only. The pointer may already be over the table, so the present
    // state is passed once by hand.
    list_->setOrderHeld(tableView->isPointerOver());
    // The badge counts every listed conversation, not only those under the filter in force:
    // it follows every save of the conversations, queued behind the list's reload.
    connect(list_, &ConversationList::conversationsSaved, this, [this] {
        QPointer<ChatListViewController> self(this);
        dispatch::runOnMain([self] {
            if (self) {
                self->setBadge();
            }
        });
    });
    // Sets the first badge, as the connection above acts only after a later save.
    setBadge();
    connect(&Session::announcer(), &SessionAnnouncer::remoteSessionsStored, this,
            &ChatListViewController::SubStuts);
    layoutList();
}

void ChatListViewController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    // What moved while the list was out of view was never aimed at.
    if (list_) {
        list_->forgetShownOrders();
    }
}

void ChatListViewController::viewDidAppear(bool animated) {
    QWBaseController::viewDidAppear(animated);
    tableView->reloadData();
}

void ChatListViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    layoutList();
}

void ChatListViewController::layoutList() {
    searchDisplay->searchBar()->setGeometry(0, 0, width(), SearchDisplayController::kBarHeight);
    const int top = SearchDisplayController::kBarHeight;
    // A view lower than the search bar would give a negative height; the table gets 0 then.
    tableView->setGeometry(0, top, width(), std::max(0, height() - top));
}

qint64 ChatListViewController::unreadTotal(const store::Context& context) {
    return ConversationList::unreadTotal(context);
}

QString ChatListViewController::badgeText(qint64 total) {
    return ConversationList::badgeText(total);
}

// The numbers are those the filter methods below pass: 0 for all, 1 for unmarked, 2 for finished,
// 3 for marked. A call before the list exists has no effect and is not remembered.
void ChatListViewController::initFetchresults(int filter) {
    if (list_) {
        list_->setFilter(filter);
    }
}

const std::vector<LastMessageDB>& ChatListViewController::fetchedObjects() const {
    // The method returns a reference, so the empty answer has to outlive the call; a plain local
    // would leave the caller with a dangling one.
    static const std::vector<LastMessageDB> none;
    return list_ ? list_->conversations() : none;
}

const std::vector<ConversationRow>& ChatListViewController::rows() const {
    static const std::vector<ConversationRow> none;
    return list_ ? list_->rows() : none;
}

void ChatListViewController::controllerDidChangeContent() {
    tableView->reloadData();
    // The search results are held apart in filterArray_, so reloading the main table does not
    // bring them up to date.
    searchDisplay->refresh();
}

// Only values changed: the rows in view are filled again, the rest when they come into view.
void ChatListViewController::rowsDidChange(const QList<int>& changed) {
    for (const int row : changed) {
        // A row out of view has no cell and the empty cell is of another type; the cast gives null
        // for both and the row is passed over.
        if (auto* cell = qobject_cast<ChatListTableViewCell*>(tableView->cellForRowAtIndexPath({0, row}))) {
            cell->config(rows().at(size_t(row)), true);
        }
    }
    searchDisplay->refresh();
}

void ChatListViewController::filterAll() {
    Log::info(QStringLiteral("显示全部"));
    initFetchresults(0);
    tableView->reloadData();
}

void ChatListViewController::filterMark() {
    Log::info(QStringLiteral("显示标记"));
    initFetchresults(3);
    tableView->reloadData();
}

void ChatListViewController::filterFinish() {
    Log::info(QStringLiteral("显示完成"));
    initFetchresults(2);
    tableView->reloadData();
}

void ChatListViewController::filterUnMark() {
    Log::info(QStringLiteral("显示未标记"));
    initFetchresults(1);
    tableView->reloadData();
}

void ChatListViewController::filterAction() {
    const QList<PopupMenu::Item> items{
        {QStringLiteral("全部"), Bundle::imageNamed(QStringLiteral("tipsIcon_01"))},
        {QStringLiteral("标记"), Bundle::imageNamed(QStringLiteral("tipsIcon_02"))},
        {QStringLiteral("完成"), Bundle::imageNamed(QStringLiteral("tipsIcon_04"))},
        {QStringLiteral("未标记"), Bundle::imageNamed(QStringLiteral("tipsIcon_03"))},
    };
    auto* menu = new PopupMenu(items);
    QPointer<ChatListViewController> self(this);
    menu->setSelectHandler([self](int index) {
        if (!self) {
            return;
        }
        // The index is the place in the menu, not the filter number: index 1 leads to filter 3 and
        // index 3 to filter 1. Moving an item in the menu means moving its case here as well.
        switch (index) {
        case 0:
            self->filterAll();
            break;
        case 1:
            self->filterMark();
            break;
        case 2:
            self->filterFinish();
            break;
        case 3:
            self->filterUnMark();
            break;
        }
    });
    menu->showFrom(filterButton);
}

void ChatListViewController::moreFunction() {
    Log::info(QStringLiteral("更多操作"));
    auto* menu = new PopupMenu(
        {{QStringLiteral("全部标记已读"), QImage()}, {QStringLiteral("清空最近会话"), QImage()}});
    QPointer<ChatListViewController> self(this);
    menu->setSelectHandler([self](int index) {
        if (!self) {
            return;
        }
        if (index == 0) {
            self->moreMarkAllRead();
        } else if (index == 1) {
            self->moreClearChatList();
        }
    });
    menu->showFrom(moreButton);
}

void ChatListViewController::moreMarkAllRead() {
    if (list_) {
        list_->markAllRead();
    }
    // The badge is set at once here, without waiting for the signal that follows a save.
    setBadge();
}

void ChatListViewController::moreClearChatList() {
    if (list_) {
        list_->hideAll();
    }
}

void ChatListViewController::chatListCellTick(const ConversationRow& row, qint64 shownMark) {
    if (list_) {
        list_->tick(row, shownMark);
    }
}

void ChatListViewController::chatListCellStar(const ConversationRow& row, qint64 shownMark) {
    if (list_) {
        list_->star(row, shownMark);
    }
}

void ChatListViewController::chatListCellDelete(const ConversationRow& row) {
    if (list_) {
        // Deleting a row hides the conversation. It goes by id, so it does not matter whether the
        // row has moved since the cell was filled.
        list_->hide(row.id);
    }
}

// Brings both badges up to date: the text on the navigation controller and the shell's number.
// Each is skipped when its owner is missing, and without a list the text is empty.
void ChatListViewController::setBadge() {
    const QString text = list_ ? badgeText(list_->unreadTotal()) : QString();
    if (NavigationController* nav = navigationController()) {
        nav->setBadgeValue(text);
    }
    if (shell_) {
        shell_->resetBadgeNumber();
    }
}

void ChatListViewController::filterContentForSearchText(const QString& text) {
    filterArray_ = list_ ? list_->search(text) : std::vector<ConversationRow>();
}

void ChatListViewController::SubStuts() {
    QList<StatusSubItem> items;
    // This only sets memory aside; more than 20 rows are still added.
    items.reserve(20);
    if (!session_ || !session_->store()) {
        return;
    }
    for (const ConversationRow& row : rows()) {
        // A row without a partner has nobody whose status could be followed.
        if (!row.hasPartner()) {
            continue;
        }
        StatusSubItem item;
        item.uid = row.rawPin;
        item.app = row.appID;
        items.append(item);
    }
    logic_.status_subSomeBody(items);
}

int ChatListViewController::numberOfRowsInSection(TableView* table, int) {
    if (table == tableView) {
        // An empty list still reports one row, which holds the empty cell: 0 conversations give 1
        // row, 5 give 5. The callbacks below must therefore test for an empty list before using a
        // row number as an index.
        return std::max<int>(1, int(rows().size()));
    }
    return int(filterArray_.size());
}

int ChatListViewController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    if (!rows().empty()) {
        return ChatListTableViewCell::kRowHeight;
    }
    // With no conversations the single row fills the whole visible height of the table.
    return table->viewport()->height();
}

TableViewCell* ChatListViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    const bool own = table == tableView;
    if (own && rows().empty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无任何消息"));
        // The empty cell is as high as the table, so there is nothing to scroll. The policy is put
        // back below as soon as real rows are shown.
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return empty;
    }
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The cell is taken from the main table even for the search results, because viewDidLoad
    // registers the cell types with that table only.
    auto* cell = static_cast<ChatListTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(ChatListTableViewCell::kReuseIdentifier));
    if (own) {
        cell->config(rows().at(size_t(indexPath.row)), true);
    } else {
        cell->config(filterArray_.at(size_t(indexPath.row)), false);
        cell->setShowsSeparator(false);
    }
    return cell;
}

QList<TableRowAction> ChatListViewController::editActionsForRowAtIndexPath(TableView* table,
                                                                           const IndexPath& indexPath) {
    // Row actions exist in the main table only, and not on the empty cell, which stands for no
    // conversation.
    if (table != tableView || rows().empty()) {
        return {};
    }
    // The buttons come from the cell itself, so a row without a cell at hand offers none.
    if (auto* cell = qobject_cast<ChatListTableViewCell*>(table->cellForRowAtIndexPath(indexPath))) {
        return cell->rightButtons();
    }
    return {};
}

void ChatListViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath);
    std::optional<ConversationRow> conversation;
    if (table == tableView) {
        // The row the agent aimed at, also when the rows moved under the pointer just before the press.
        if (list_) {
            conversation = list_->rowAimedAt(indexPath.row, table->lastPressMs());
        }
    } else {
        if (size_t(indexPath.row) < filterArray_.size()) {
            // The row is copied out before the search is cleared, since clearing can refill
            // filterArray_ and a reference into it would not survive that.
            conversation = filterArray_[size_t(indexPath.row)];
        }
        searchDisplay->clearSearch();
    }
    if (conversation) {
        openChat(*conversation);
    }
}

void ChatListViewController::openChat(const ConversationRow& conversation) {
    // Without a stored partner there is no one to open a chat with, so the tap ends here and the
    // order of the rows stays held.
    const std::optional<UserDB> partner = list_ ? list_->partner(conversation) : std::nullopt;
    if (!partner || !shell_) {
        return;
    }
    // The list puts its rows in order behind the chat.
    if (list_) {
        list_->setOrderHeld(false);
    }
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
    // The cast also gives null when no screen was made. Either way a plain screen with the
    // partner's nick as its title is pushed instead, so the tap still leads somewhere.
    if (auto* chat = dynamic_cast<ChatToOpen*>(screen)) {
        chat->setUserModel(*partner);
    } else {
        delete screen;
        screen = new QWBaseController();
        screen->setTitle(partner->nick.value_or(QString()));
        screen->setHidesBottomBarWhenPushed(true);
    }
    shell_->currentNavPush(screen);
}
