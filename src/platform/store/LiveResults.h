#pragma once

#include "platform/store/Store.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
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

// Orders two rows by their sort values the way SQLite orders them (nil before numbers, numbers
// by value, texts by their UTF-8 bytes), ties broken by id in the direction of the last sort:
// negative when a comes first, 0 for the same row.
int compareInOrder(const std::vector<Value>& a, ObjectId aId, const std::vector<Value>& b, ObjectId bId,
                   const std::vector<Sort>& sorts);

// Logs why a live list could not follow a save.
void logRefreshFailure(const char* entity, const char* what);

// A result list that follows the store (main thread only). It holds a window:
// the rows of its request, after the request's keyset row when it names one, up
// to its limit. After each committed save that touches its entity it reads again
// only the rows the save changed, by id, and merges them into the window; it
// reads the window again only when rows beyond it must fill it, when a save
// changed more rows than the window holds, or when a table its condition reaches
// changed. Then it reports what moved. Without sorts the rows go by id. Every
// read takes the request's text start, when it names one.
template <class E> class LiveResults {
public:
    LiveResults(std::shared_ptr<Store> store, Fetch<E> request) : store_(std::move(store)) {
        adopt(std::move(request));
        objects_ = readWindow();
        relist();
        idsOf(objects_, ids_);
        token_ = store_->addObserver([this](const StoreChanges& changes) { storeChanged(changes); });
    }
    ~LiveResults() { store_->removeObserver(token_); }
    LiveResults(const LiveResults&) = delete;
    LiveResults& operator=(const LiveResults&) = delete;

    // The window, first row first. It grows a row at a time, and a window held in one block would be
    // moved whole when it outgrows it, thousands of rows at once on the main thread.
    const std::deque<E>& objects() const { return objects_; }
    // The window as a list of its own, for a presenter that keeps what it last showed.
    std::vector<E> objectsCopy() const { return std::vector<E>(objects_.begin(), objects_.end()); }
    const Fetch<E>& request() const { return request_; }

    void setOnChange(std::function<void(const ResultChanges&)> onChange) { onChange_ = std::move(onChange); }

    // Runs a new query (another condition, page size or keyset row) and reports the difference.
    void setRequest(Fetch<E> request) {
        adopt(std::move(request));
        std::deque<E> next = readWindow();
        objects_ = std::move(next);
        relist();
        report({});
    }

private:
    // A save that changed more rows than this, and more than the window holds, is
    // cheaper to follow by reading the window again than row by row.
    static constexpr size_t kReadByIdAtMost = 64;

    void adopt(Fetch<E> request) {
        request_ = std::move(request);
        sorts_ = request_.sorts.empty() ? std::vector<Sort>{Sort{"id", true}} : request_.sorts;
        bounded_ = request_.where;
        if (request_.after) {
            bounded_ = bounded_ && afterRow(sorts_, keyOf(*request_.after), request_.after->id);
        }
    }

    std::vector<Value> keyOf(const E& object) const {
        std::vector<Value> key;
        key.reserve(sorts_.size());
        for (const auto& sort : sorts_) {
            key.push_back(Context::sortValue(object, sort.column));
        }
        return key;
    }

    int compare(const E& a, const std::vector<Value>& bKey, ObjectId bId) const {
        return compareInOrder(keyOf(a), a.id, bKey, bId, sorts_);
    }

    // The rows of one read; a failed read throws, so that the window stays as it was.
    std::vector<E> rowsOf(const Fetch<E>& request) const {
        std::string error;
        auto rows = store_->main().tryFetch(request, &error);
        if (!rows) {
            throw std::runtime_error(error);
        }
        return std::move(*rows);
    }

    std::deque<E> readWindow() const {
        std::vector<E> rows =
            rowsOf(Fetch<E>{request_.where, sorts_, request_.limit, request_.after, request_.textStart});
        return std::deque<E>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }

    void storeChanged(const StoreChanges& changes) {
        bool reachedTables = false;
        for (const auto& table : request_.where.tables()) {
            reachedTables = reachedTables || changes.touches(table);
        }
        std::vector<ObjectId> ids;
        std::unordered_set<ObjectId> seen;
        std::unordered_set<ObjectId> updated;
        for (const auto& c : changes.changes) {
            if (c.table != E::entityName) {
                continue;
            }
            if (seen.insert(c.id).second) {
                ids.push_back(c.id);
            }
            if (c.kind == StoreChanges::Kind::Updated) {
                updated.insert(c.id);
            }
        }
        if (ids.empty() && !reachedTables) {
            return;
        }
        const size_t before = objects_.size();
        std::deque<E> next;
        listedKept_ = false;
        appendedOnly_ = false;
        try {
            const bool many = ids.size() > std::max(objects_.size(), kReadByIdAtMost);
            next = reachedTables || many ? readWindow() : merged(ids);
        } catch (const std::exception& e) {
            logRefreshFailure(E::entityName, e.what());
            return;
        }
        objects_ = std::move(next);
        if (!listedKept_) {
            relist();
        }
        if (appendedOnly_) {
            // Rows came after the last one only, none changed: a burst of saves into a long window is
            // told without going through the window twice a save.
            ResultChanges diff;
            for (size_t i = before; i < objects_.size(); ++i) {
                ids_.push_back(objects_[i].id);
                diff.inserted.push_back(int(i));
            }
            if (!diff.isEmpty() && onChange_) {
                onChange_(diff);
            }
            return;
        }
        report(updated);
    }

    // The ids of the window's rows, read again from the window.
    void relist() {
        listed_.clear();
        for (const auto& row : objects_) {
            listed_.insert(row.id);
        }
    }

    // The window after a save that changed the rows of these ids. Every read happens
    // before the rows move out of the list, so a failed read leaves it as it was.
    std::deque<E> merged(const std::vector<ObjectId>& ids) {
        // The changed rows as they are now, those that still belong to the list.
        std::vector<E> fresh;
        for (ObjectId id : ids) {
            auto rows =
                rowsOf(Fetch<E>{bounded_ && Predicate("id = ?", {Value(id)}), {}, 0, {}, request_.textStart});
            for (auto& row : rows) {
                fresh.push_back(std::move(row));
            }
        }
        // A full window may have rows beyond its last one; a changed row that now sorts
        // beyond it is read again below, with them, if the window needs it.
        const size_t limit = request_.limit > 0 ? size_t(request_.limit) : 0;
        const bool full = limit > 0 && objects_.size() >= limit;
        if (full) {
            const std::vector<Value> edgeKey = keyOf(objects_.back());
            const ObjectId edgeId = objects_.back().id;
            std::erase_if(fresh, [&](const E& row) { return compare(row, edgeKey, edgeId) > 0; });
        }
        const std::unordered_set<ObjectId> changed(ids.begin(), ids.end());
        // The rows that stay as they were, counted without going through the window: a save mostly adds
        // a row or two to a long one, rows it did not hold.
        size_t listedChanged = 0;
        for (ObjectId id : ids) {
            listedChanged += listed_.count(id);
        }
        const size_t inList = objects_.size() - listedChanged + fresh.size();
        std::vector<E> beyond;
        if (full && inList < limit) {
            beyond = rowsOf(
                Fetch<E>{request_.where, sorts_, int(limit - inList), objects_.back(), request_.textStart});
            std::unordered_set<ObjectId> listed;
            for (const auto& row : objects_) {
                if (changed.count(row.id) == 0) {
                    listed.insert(row.id);
                }
            }
            for (const auto& row : fresh) {
                listed.insert(row.id);
            }
            for (const auto& row : beyond) {
                if (listed.count(row.id) != 0) {
                    // A row changed by a later save whose report has not arrived yet:
                    // the window as the store holds it now settles it.
                    return readWindow();
                }
            }
        }

        std::vector<ObjectId> freshIds;
        for (const auto& row : fresh) {
            freshIds.push_back(row.id);
        }
        std::deque<E> rows = std::move(objects_);
        objects_.clear();
        if (listedChanged > 0) {
            std::erase_if(rows, [&](const E& row) { return changed.count(row.id) != 0; });
        }
        bool atEnd = true;
        for (auto& row : fresh) {
            const std::vector<Value> key = keyOf(row);
            auto at = std::partition_point(rows.begin(), rows.end(),
                                           [&](const E& r) { return compare(r, key, row.id) < 0; });
            atEnd = atEnd && at == rows.end();
            rows.insert(at, std::move(row));
        }
        for (auto& row : beyond) {
            rows.push_back(std::move(row));
        }
        if (limit > 0 && rows.size() > limit) {
            rows.erase(rows.begin() + std::ptrdiff_t(limit), rows.end());
        } else if (listedChanged == 0 && beyond.empty()) {
            // Rows only came: the ids of the window follow without a pass through it.
            listed_.insert(freshIds.begin(), freshIds.end());
            listedKept_ = true;
            appendedOnly_ = atEnd;
        }
        return rows;
    }

    static void idsOf(const std::deque<E>& rows, std::vector<ObjectId>& ids) {
        ids.clear();
        ids.reserve(rows.size());
        for (const auto& row : rows) {
            ids.push_back(row.id);
        }
    }

    // Tells the difference between the ids last told and the window now.
    void report(const std::unordered_set<ObjectId>& updated) {
        before_.swap(ids_);
        idsOf(objects_, ids_);
        ResultChanges diff = diffResults(before_, ids_, updated);
        if (!diff.isEmpty() && onChange_) {
            onChange_(diff);
        }
    }

    std::shared_ptr<Store> store_;
    Fetch<E> request_;
    std::vector<Sort> sorts_; // the request's, or by id
    Predicate bounded_;       // the request's condition and its keyset bound
    std::deque<E> objects_;
    std::unordered_set<ObjectId> listed_; // the ids of objects_
    bool listedKept_ = false;             // merged() kept listed_ up to date with the rows it made
    bool appendedOnly_ = false;           // merged() only added rows after the last one
    // The ids of objects_ in order, as last told; the vector the ids before a save go through is kept
    // from save to save, so that a burst of saves into a long window does not allocate its length each time.
    std::vector<ObjectId> ids_, before_;
    std::function<void(const ResultChanges&)> onChange_;
    int token_ = 0;
};

} // namespace store
