/*
 * Keeps the notice centre's rows in step with the session's store. watchStore binds a live query
 * over the groups to the current store; a change it reports runs reloadData, which rebuilds the
 * rows and emits changed. openGroup, cameBack, markAllRead and clearAll write through
 * SystemNoticeActions and do not touch the rows themselves, so the view follows from the store's
 * change. openGroup and cameBack form a pair linked by selectMessageGroup_.
 */
#include "presenter/notice/NoticeGroupList.h"

#include "DBModel/SystemMessageDB.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "platform/log/Log.h"
#include "platform/store/LiveResults.h"
#include "platform/store/Store.h"
#include "presenter/notice/SystemNoticeActions.h"
#include "protocol/MessageModel.h"
#include "protocol/NoticeBodies.h"

#include <QJsonArray>
#include <QPointer>

NoticeGroupList::NoticeGroupList(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {
    // A list made while the store was still being opened follows it once it has.
    whenStoreOpen(session_, [this] {
        if (store_ != session_->store()) {
            watchStore();
        }
    });
}

// Defined here because the unique_ptr member needs the complete LiveResults type to destroy it,
// and the header only declares it.
NoticeGroupList::~NoticeGroupList() = default;

void NoticeGroupList::watchStore() {
    std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (store != store_) {
        // The old query and the remembered group id belong to the previous store, so both go
        // before store_ changes.
        resultsController_.reset();
        selectMessageGroup_.reset();
        store_ = store;
        if (store_) {
            resultsController_ = std::make_unique<store::LiveResults<SystemMessageGroupDB>>(
                store_, store::Fetch<SystemMessageGroupDB>{
                            {}, {store::asc(&SystemMessageGroupDB::sortId)}, 0, std::nullopt});
            resultsController_->setOnChange([this](const auto&) { reloadData(); });
            Log::info(QStringLiteral("读取系统消息成功"));
        }
    }
    // Runs even without a store, so the rows of a store that was left are cleared from view.
    reloadData();
}

void NoticeGroupList::reloadData() {
    rows_.clear();
    if (resultsController_) {
        for (const SystemMessageGroupDB& group : resultsController_->objects()) {
            GroupRow row{group, {}, {}, std::nullopt};
            // A group whose newest notice is not stored keeps its row, with empty texts and no
            // date.
            if (std::optional<SystemMessageDB> last = store_->main().get(group.lastMsg)) {
                row.lastTitle = last->title.value_or(QString());
                row.lastContent = last->content.value_or(QString());
                row.lastDate = last->date;
            }
            rows_.push_back(std::move(row));
        }
    }
    emit changed();
}

qint64 NoticeGroupList::unreadSum() const {
    qint64 sum = 0;
    // A group without a count adds nothing: counts of 3, none and 2 give 5.
    for (const GroupRow& row : rows_) {
        sum += row.group.unreadNumber.value_or(0);
    }
    return sum;
}

void NoticeGroupList::getMessage() {
    if (!session_) {
        return;
    }
    QPointer<NoticeGroupList> self(this);
    session_->requests().GetNoticeMessage(
        [self, weak = std::weak_ptr<Session>(session_)](const std::shared_ptr<MessageModel>& reply) {
            const auto body = reply ? reply->body<GetNoticeType>() : nullptr;
            if (!self || !body) {
                return;
            }
            // createOneMessage is asked for only when the server sent notices and no group is
            // stored yet.
            if (!body->notices.toArray().isEmpty() && self->store_ &&
                self->store_->main().count<SystemMessageGroupDB>() == 0) {
                if (const std::shared_ptr<Session> asked = weak.lock()) {
                    asked->requests().createOneMessage();
                }
            }
        });
}

std::optional<SystemMessageGroupDB> NoticeGroupList::openGroup(int row) {
    if (!store_ || !session_ || row < 0 || row >= int(rows_.size())) {
        return std::nullopt;
    }
    // The row as stored now, not as it was when the list was last shown.
    const std::optional<SystemMessageGroupDB> group =
        store_->main().get<SystemMessageGroupDB>(rows_[size_t(row)].group.id);
    if (!group) {
        return std::nullopt;
    }
    if (SystemNoticeActions::openGroup(*session_, *store_, group->id) < 0) {
        Log::info(QStringLiteral("notice centre: opening a group could not be saved"));
    }
    // Remembered even when the save failed, so cameBack tries the count again. The returned copy
    // was read before the write and still carries the earlier unread count.
    selectMessageGroup_ = group->id;
    return group;
}

void NoticeGroupList::cameBack() {
    if (selectMessageGroup_ && store_ && !SystemNoticeActions::resetCount(*store_, *selectMessageGroup_)) {
        Log::info(QStringLiteral("notice centre: the opened group's count could not be reset"));
    }
    // Cleared whatever the outcome: one opening gets one reset.
    selectMessageGroup_.reset();
}

void NoticeGroupList::markAllRead() {
    if (store_ && session_ && SystemNoticeActions::markAllRead(*session_, *store_) < 0) {
        Log::info(QStringLiteral("notice centre: marking all read could not be saved"));
        emit toast(QStringLiteral("全部标记已读失败，请稍后重试"));
    }
}

void NoticeGroupList::clearAll() {
    if (store_ && session_ && !SystemNoticeActions::clearAll(*session_, *store_)) {
        Log::info(QStringLiteral("notice centre: clearing could not be saved"));
        emit toast(QStringLiteral("清空所有消息失败，请稍后重试"));
    }
}
