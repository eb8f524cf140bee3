/*
 * Reads and writes one group's settings, addressed by its id. No copy of the group is held: head
 * and notifies query the store at each call, so they show changes made elsewhere, and both have an
 * answer for a null store or a group since removed. Writes go through SystemNoticeActions.
 */
#include "presenter/notice/NoticeGroupSettings.h"

#include "DBModel/SystemMessageGroupDB.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "presenter/notice/SystemNoticeActions.h"

NoticeGroupSettings::NoticeGroupSettings(std::shared_ptr<store::Store> store, store::ObjectId group,
                                         QObject* parent)
    : Presenter(parent), store_(std::move(store)), group_(group) {}

std::optional<NoticeGroupSettings::Head> NoticeGroupSettings::head() const {
    const std::optional<SystemMessageGroupDB> group =
        store_ ? store_->main().get<SystemMessageGroupDB>(group_) : std::nullopt;
    if (!group) {
        return std::nullopt;
    }
    return Head{group->getGroupName(), group->getTips(), group->getGroupPic()};
}

bool NoticeGroupSettings::notifies() const {
    const std::optional<SystemMessageGroupDB> group =
        store_ ? store_->main().get<SystemMessageGroupDB>(group_) : std::nullopt;
    // A switch that was never stored counts as off, like a missing group.
    return group && group->playBeen.value_or(false);
}

void NoticeGroupSettings::setNotify(bool on) {
    if (!store_ || !SystemNoticeActions::setNotify(*store_, group_, on)) {
        Log::info(QStringLiteral("notice settings: the switch could not be saved"));
        // Sent only on failure; after a successful save the view gets no signal from here.
        emit notifyChanged(notifies());
    }
}

void NoticeGroupSettings::deleteNotices() {
    if (!store_) {
        return;
    }
    Log::info(QStringLiteral("用户确定删除系统消息"));
    if (!SystemNoticeActions::deleteNotices(*store_, group_)) {
        Log::info(QStringLiteral("notice settings: the notices could not be deleted"));
    }
}
