#include "viewController/notice/MsgCenterController.h"

#include "DBModel/SystemMessageDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/Session.h"
#include "cell/SystemMessageListCell.h"
#include "platform/log/Log.h"
#include "platform/store/LiveResults.h"
#include "platform/store/Store.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "protocol/MessageModel.h"
#include "protocol/NoticeBodies.h"
#include "view/AppShell.h"
#include "viewController/notice/SystemMessageDetailController.h"
#include "viewController/notice/SystemNoticeActions.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

MsgCenterController::MsgCenterController(QWidget* parent)
    : QWBaseController(parent), session_(Session::current()) {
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
}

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
    watchStore();
    if (LogicManager::sharedLogicManager().isLogined()) {
        getMessage();
    }
    connect(&Session::announcer(), &SessionAnnouncer::offlineChanged, this,
            &MsgCenterController::offlineNoti);
    connect(&Session::announcer(), &SessionAnnouncer::loggedIn, this, [this] {
        // Each sign-in may open another agent's store.
        watchStore();
        getMessage();
    });
}

void MsgCenterController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    // Notices that came in while the group was open have been seen; they are
    // acknowledged with the group's next opening.
    if (selectMessageGroup_ && store_ && !SystemNoticeActions::resetCount(*store_, *selectMessageGroup_)) {
        Log::info(QStringLiteral("notice centre: the opened group's count could not be reset"));
    }
    selectMessageGroup_.reset();
}

void MsgCenterController::offlineNoti(bool off) {
    layout()->setContentsMargins(0, off ? 20 : 0, 0, 0);
}

void MsgCenterController::watchStore() {
    std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (store != store_) {
        resultsController_.reset();
        selectMessageGroup_.reset();
        store_ = store;
        if (store_) {
            resultsController_ = std::make_unique<store::LiveResults<SystemMessageGroupDB>>(
                store_, store::Fetch<SystemMessageGroupDB>{
                            {}, {store::asc(&SystemMessageGroupDB::sortId)}, 0, std::nullopt});
            resultsController_->setOnChange([this](const auto&) {
                reloadData();
                setBadge();
            });
            Log::info(QStringLiteral("读取系统消息成功"));
        }
    }
    reloadData();
    setBadge();
}

void MsgCenterController::reloadData() {
    rows_.clear();
    if (resultsController_) {
        for (const SystemMessageGroupDB& group : resultsController_->objects()) {
            GroupRow row{group, {}, {}, std::nullopt};
            if (std::optional<SystemMessageDB> last = store_->main().get(group.lastMsg)) {
                row.lastTitle = last->title.value_or(QString());
                row.lastContent = last->content.value_or(QString());
                row.lastDate = last->date;
            }
            rows_.push_back(std::move(row));
        }
    }
    tableView->reloadData();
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
    return int(rows_.size());
}

TableViewCell* MsgCenterController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    auto* cell = static_cast<SystemMessageListCell*>(table->dequeueReusableCellWithIdentifier(
        QString::fromLatin1(SystemMessageListCell::kReuseIdentifier)));
    const GroupRow& row = rows_.at(size_t(indexPath.row));
    cell->configWithModel(row.group, row.lastTitle, row.lastContent, row.lastDate);
    return cell;
}

int MsgCenterController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
    return SystemMessageListCell::kHeight;
}

void MsgCenterController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath, false);
    if (!store_ || indexPath.row >= int(rows_.size())) {
        return;
    }
    // The row as stored now, not as it was when the list was last shown.
    if (std::optional<SystemMessageGroupDB> group =
            store_->main().get<SystemMessageGroupDB>(rows_[size_t(indexPath.row)].group.id)) {
        openGroup(*group);
    }
}

void MsgCenterController::setBadge() {
    qint64 sum = 0;
    if (resultsController_) {
        for (const SystemMessageGroupDB& group : resultsController_->objects()) {
            sum += group.unreadNumber.value_or(0);
        }
    }
    ViewController* item =
        navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    item->setBadgeValue(SystemNoticeActions::badgeText(sum));
    if (AppShell* shell = AppShell::shared()) {
        shell->resetBadgeNumber();
    }
}

void MsgCenterController::getMessage() {
    if (!session_) {
        return;
    }
    QPointer<MsgCenterController> self(this);
    session_->requests().GetNoticeMessage(
        [self, weak = std::weak_ptr<Session>(session_)](const std::shared_ptr<MessageModel>& reply) {
            const auto body = reply ? reply->body<GetNoticeType>() : nullptr;
            if (!self || !body) {
                return;
            }
            if (ChatLogic* logic = ChatLogic::shared()) {
                logic->getMessageFromHttp(body->notices);
            }
            if (!body->notices.toArray().isEmpty() && self->store_ &&
                self->store_->main().count<SystemMessageGroupDB>() == 0) {
                if (const std::shared_ptr<Session> asked = weak.lock()) {
                    asked->requests().createOneMessage();
                }
            }
        });
}

void MsgCenterController::openGroup(const SystemMessageGroupDB& group) {
    if (!store_) {
        return;
    }
    if (SystemNoticeActions::openGroup(*session_, *store_, group.id) < 0) {
        Log::info(QStringLiteral("notice centre: opening a group could not be saved"));
    }
    selectMessageGroup_ = group.id;
    auto* detail = new SystemMessageDetailController(store_, group);
    detail->setTitle(group.getGroupName());
    if (navigationController()) {
        navigationController()->pushViewController(detail, true);
    } else {
        delete detail;
    }
}
void MsgCenterController::navRightBtnClicked() {
    Log::info(QStringLiteral("更多操作"));
    auto* menu = new PopupMenu({{QStringLiteral("全部标记已读"), {}}, {QStringLiteral("清空所有消息"), {}}});
    menu->setObjectName(QStringLiteral("noticeMenu"));
    menu->setSelectHandler([this](int index) {
        if (index == 0) {
            moreMarkAllRead();
        } else if (index == 1) {
            moreClearMessage();
        }
    });
    menu->showFrom(rightBarItem() ? rightBarItem() : this);
}

void MsgCenterController::moreMarkAllRead() {
    if (store_ && SystemNoticeActions::markAllRead(*session_, *store_) < 0) {
        Log::info(QStringLiteral("notice centre: marking all read could not be saved"));
    }
}

void MsgCenterController::moreClearMessage() {
    auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否清空所有消息记录!"));
    alert->addButton(QStringLiteral("取消"));
    alert->addButton(QStringLiteral("确定"));
    QPointer<MsgCenterController> self(this);
    alert->setClickHandler([self](int index) {
        if (index == 1 && self && self->store_ &&
            !SystemNoticeActions::clearAll(*self->session_, *self->store_)) {
            Log::info(QStringLiteral("notice centre: clearing could not be saved"));
        }
    });
    alert->show();
}
