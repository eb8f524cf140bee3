/*
 * Shows the notice groups that the presenter holds and passes the agent's actions back to it. The
 * table reads its rows straight from the presenter, and the presenter's changed signal is what
 * reloads the table and sets the badge, so the action methods do not refresh the view themselves.
 * The store is watched before messages are fetched, at loading and again at each sign-in. Opening
 * a row asks the presenter for the group and pushes a detail screen on the same store.
 */
#include "viewController/notice/MsgCenterController.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "cell/SystemMessageListCell.h"
#include "platform/log/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/notice/SystemNoticeActions.h"
#include "view/AppShell.h"
#include "view/PresenterNotices.h"
#include "viewController/notice/SystemMessageDetailController.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The presenter and the table are children of this widget and are deleted with it. The cell
// factory registered here has to match the cast in cellForRowAtIndexPath.
MsgCenterController::MsgCenterController(QWidget* parent)
    : QWBaseController(parent), presenter_(new NoticeGroupList(CurrentSession::current(), this)) {
    setTitle(QStringLiteral("通知"));
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setRowHeight(SystemMessageListCell::kHeight);
    tableView->registerCell(QString::fromLatin1(SystemMessageListCell::kReuseIdentifier),
                            [] { return new SystemMessageListCell(); });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView);
    showPresenterNotices(*presenter_, this);
    connect(presenter_, &NoticeGroupList::changed, this, [this] {
        tableView->reloadData();
        setBadge();
    });
}

// The table is a child, deleted by the base class after this class's own part is gone. Left
// connected, it would call overrides that no longer exist.
MsgCenterController::~MsgCenterController() {
    // The table asks its data source while it goes.
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
}

void MsgCenterController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("NoticeCenterController"),
                               [] { return new MsgCenterController(); });
}

void MsgCenterController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    auto* more = new QPushButton(QStringLiteral("更多"));
    more->setObjectName(QStringLiteral("navRightBtn"));
    more->setFlat(true);
    more->setFont(Theme::font(15));
    more->setStyleSheet(QStringLiteral("color: white;"));
    connect(more, &QPushButton::clicked, this, &MsgCenterController::navRightBtnClicked);
    setRightBarItem(more);
    presenter_->watchStore();
    // When the agent is already signed in, the loggedIn signal may have gone by, so the first
    // fetch is made here; otherwise it waits for the signal.
    if (LogicManager::sharedLogicManager().isLogined()) {
        getMessage();
    }
    connect(&Session::announcer(), &SessionAnnouncer::loggedIn, this, [this] {
        // Each sign-in may open another agent's store.
        presenter_->watchStore();
        getMessage();
    });
}

void MsgCenterController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    // Notices that came in while the group was open have been seen; they are
    // acknowledged with the group's next opening.
    presenter_->cameBack();
}

QList<SystemMessageListCell*> MsgCenterController::cells() const {
    QList<SystemMessageListCell*> cells;
    for (TableViewCell* cell : tableView->visibleCells()) {
        if (auto* row = qobject_cast<SystemMessageListCell*>(cell)) {
            cells.append(row);
        }
    }
    return cells;
}

int MsgCenterController::numberOfRowsInSection(TableView*, int) {
    return int(rows().size());
}

TableViewCell* MsgCenterController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    auto* cell = static_cast<SystemMessageListCell*>(table->dequeueReusableCellWithIdentifier(
        QString::fromLatin1(SystemMessageListCell::kReuseIdentifier)));
    // The row is checked by at(), which throws when the index is past the presenter's current
    // rows.
    const GroupRow& row = rows().at(size_t(indexPath.row));
    cell->configWithModel(row.group, row.lastTitle, row.lastContent, row.lastDate);
    return cell;
}

int MsgCenterController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
    return SystemMessageListCell::kHeight;
}

void MsgCenterController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    // Deselected before the push, so the row is not still marked when the agent comes back.
    table->deselectRowAtIndexPath(indexPath, false);
    openGroup(indexPath.row);
}

// The badge belongs to the navigation controller when there is one, as that stands for this screen
// in the tabs; otherwise the screen carries it itself. With no shell, just that badge is set.
void MsgCenterController::setBadge() {
    ViewController* item =
        navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    item->setBadgeValue(SystemNoticeActions::badgeText(presenter_->unreadSum()));
    if (AppShell* shell = AppShell::shared()) {
        shell->resetBadgeNumber();
    }
}

void MsgCenterController::getMessage() {
    presenter_->getMessage();
}

// An empty result from the presenter means there is no group to show, and nothing is pushed.
void MsgCenterController::openGroup(int row) {
    const std::optional<SystemMessageGroupDB> group = presenter_->openGroup(row);
    if (!group) {
        return;
    }
    auto* detail = new SystemMessageDetailController(presenter_->store(), *group);
    detail->setTitle(group->getGroupName());
    if (navigationController()) {
        navigationController()->pushViewController(detail, true);
    } else {
        // With no navigation controller to take the screen over, it is freed here.
        delete detail;
    }
}

void MsgCenterController::navRightBtnClicked() {
    Log::info(QStringLiteral("更多操作"));
    // The handler goes by position: entry 0 marks all read, entry 1 asks about clearing.
    // Reordering the entries means changing the handler too.
    auto* menu = new PopupMenu({{QStringLiteral("全部标记已读"), {}}, {QStringLiteral("清空所有消息"), {}}});
    menu->setObjectName(QStringLiteral("noticeMenu"));
    menu->setSelectHandler([this](int index) {
        if (index == 0) {
            moreMarkAllRead();
        } else if (index == 1) {
            moreClearMessage();
        }
    });
    // The menu hangs from the "更多" button, or from the whole screen while no bar item is set.
    menu->showFrom(rightBarItem() ? rightBarItem() : this);
}

void MsgCenterController::moreMarkAllRead() {
    presenter_->markAllRead();
}

// Nothing is cleared until the second button, index 1, is clicked; index 0 just closes the
// question. The alert can outlive this screen, so the handler holds it weakly.
void MsgCenterController::moreClearMessage() {
    auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否清空所有消息记录!"));
    alert->addButton(QStringLiteral("取消"));
    alert->addButton(QStringLiteral("确定"));
    QPointer<MsgCenterController> self(this);
    alert->setClickHandler([self](int index) {
        if (index == 1 && self) {
            self->presenter_->clearAll();
        }
    });
    alert->show();
}
