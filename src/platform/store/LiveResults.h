#pragma once

#include "platform/store/Store.h"

#include <unordered_set>

namespace store {

// How a result list changed between two runs of its query; indexes are into
// the old list for deletes and moves' sources, into the new list otherwise.
struct ResultChanges {
    std::vector<int> inserted;
    std::vector<int> deleted;
    std::vector<std::pair<int, int>> moved;
    std::vector<int> updated;

    bool isEmpty() const { return inserted.empty() && deleted.empty() && moved.empty() && updated.empty(); }
};

ResultChanges diffResults(const std::vector<ObjectId>& before, const std::vector<ObjectId>& after,
                          const std::unordered_set<ObjectId>& updatedIds);

// A result list that follows the store (main thread only): after each committed
// save that touches its entity, or a table its condition reaches, it runs its
// query again and reports what moved.
template <class E> class LiveResults {
public:
    LiveResults(std::shared_ptr<Store> store, Fetch<E> request)
        : store_(std::move(store)), request_(std::move(request)) {
        objects_ = store_->main().fetch(request_);
        token_ = store_->addObserver([this](const StoreChanges& changes) { storeChanged(changes); });
    }
    ~LiveResults() { store_->removeObserver(token_); }
    LiveResults(const LiveResults&) = delete;
    LiveResults& operator=(const LiveResults&) = delete;

    const std::vector<E>& objects() const { return objects_; }
    const Fetch<E>& request() const { return request_; }

    void setOnChange(std::function<void(const ResultChanges&)> onChange) { onChange_ = std::move(onChange); }

    // Runs a new query (another condition or page size) and reports the difference.
    void setRequest(Fetch<E> request) {
        request_ = std::move(request);
        rerun({});
    }

private:
    void storeChanged(const StoreChanges& changes) {
        bool relevant = changes.touches(E::entityName);
        for (const auto& table : request_.where.tables()) {
            relevant = relevant || changes.touches(table);
        }
        if (!relevant) {
            return;
        }
        std::unordered_set<ObjectId> updated;
        for (const auto& c : changes.changes) {
            if (c.kind == StoreChanges::Kind::Updated && c.table == E::entityName) {
                updated.insert(c.id);
            }
        }
        rerun(updated);
    }

    void rerun(const std::unordered_set<ObjectId>& updated) {
        std::vector<E> fresh = store_->main().fetch(request_);
        std::vector<ObjectId> before;
        std::vector<ObjectId> after;
        for (const auto& e : objects_) {
            before.push_back(e.id);
        }
        for (const auto& e : fresh) {
            after.push_back(e.id);
        }
        objects_ = std::move(fresh);
        ResultChanges diff = diffResults(before, after, updated);
        if (!diff.isEmpty() && onChange_) {
            onChange_(diff);
        }
    }

    std::shared_ptr<Store> store_;
    Fetch<E> request_;
    std::vector<E> objects_;
    std::function<void(const ResultChanges&)> onChange_;
    int token_ = 0;
};

} // namespace store
