/*
 * Follows one group's notices with a live query whose limit grows by a page. start creates the
 * query and must come before loadMore, which does nothing without it; reloadData copies the
 * query's objects into notices_ and emits changed.
 */
#include "presenter/notice/NoticeList.h"

#include "DBModel/SystemMessageGroupDB.h"
#include "platform/log/Log.h"
#include "platform/store/LiveResults.h"
#include "platform/store/Store.h"

namespace {

// The message id settles the order of notices with the same date.
store::Fetch<SystemMessageDB> noticesOf(store::ObjectId group, int limit) {
    return {store::key(&SystemMessageDB::owerGroup) == store::Ref<SystemMessageGroupDB>(group),
            {store::desc(&SystemMessageDB::date), store::desc(&SystemMessageDB::msgIdLL)},
            limit,
            std::nullopt};
}

} // namespace

NoticeList::NoticeList(std::shared_ptr<store::Store> store, store::ObjectId group, QObject* parent)
    : Presenter(parent), store_(std::move(store)), group_(group) {}

NoticeList::~NoticeList() = default;

void NoticeList::start() {
    if (store_ && !resultsController_) {
        resultsController_ =
            std::make_unique<store::LiveResults<SystemMessageDB>>(store_, noticesOf(group_, limit_));
        resultsController_->setOnChange([this](const auto&) { reloadData(); });
        Log::info(QStringLiteral("读取系统消息详情成功"));
    }
    reloadData();
}

void NoticeList::loadMore() {
    // Fewer notices than the limit means there are no older ones: with 45 stored, the first call
    // raises the limit from 30 to 60, and the next stops because 45 < 60.
    if (!resultsController_ || int(notices_.size()) < limit_) {
        return;
    }
    limit_ += kPage;
    resultsController_->setRequest(noticesOf(group_, limit_));
}

void NoticeList::reloadData() {
    notices_ = resultsController_ ? resultsController_->objectsCopy() : std::vector<SystemMessageDB>();
    emit changed();
}
