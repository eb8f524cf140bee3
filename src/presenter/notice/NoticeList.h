#pragma once

#include "DBModel/SystemMessageDB.h"
#include "platform/store/Entity.h"
#include "presenter/Presenter.h"

#include <memory>
#include <vector>

namespace store {
template <class E> class LiveResults;
class Store;
} // namespace store

// The notices of one group, newest first, a page at a time, followed as the store changes.
class NoticeList : public Presenter {
    Q_OBJECT
public:
    static constexpr int kPage = 30;

    // Nothing shows without a store.
    NoticeList(std::shared_ptr<store::Store> store, store::ObjectId group, QObject* parent = nullptr);
    ~NoticeList() override;

    const std::vector<SystemMessageDB>& notices() const { return notices_; }
    // Starts following the group's first page.
    void start();
    // Shows the next page of older notices, once the page shown is full.
    void loadMore();

signals:
    void changed();

private:
    void reloadData();

    std::shared_ptr<store::Store> store_;
    store::ObjectId group_;
    std::unique_ptr<store::LiveResults<SystemMessageDB>> resultsController_;
    std::vector<SystemMessageDB> notices_;
    int limit_ = kPage;
};
