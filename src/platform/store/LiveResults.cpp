#include "platform/store/LiveResults.h"

#include <algorithm>
#include <unordered_map>

namespace store {

ResultChanges diffResults(const std::vector<ObjectId>& before, const std::vector<ObjectId>& after,
                          const std::unordered_set<ObjectId>& updatedIds) {
    ResultChanges diff;
    std::unordered_map<ObjectId, int> oldIndex;
    std::unordered_map<ObjectId, int> newIndex;
    for (int i = 0; i < int(before.size()); ++i) {
        oldIndex[before[i]] = i;
    }
    for (int i = 0; i < int(after.size()); ++i) {
        newIndex[after[i]] = i;
    }
    // Objects kept, in their old order, with their new positions.
    std::vector<std::pair<int, int>> kept; // old index, new index
    for (int i = 0; i < int(before.size()); ++i) {
        auto it = newIndex.find(before[i]);
        if (it == newIndex.end()) {
            diff.deleted.push_back(i);
        } else {
            kept.emplace_back(i, it->second);
        }
    }
    for (int i = 0; i < int(after.size()); ++i) {
        if (oldIndex.count(after[i]) == 0) {
            diff.inserted.push_back(i);
        }
    }
    // The longest run of kept objects whose new positions still increase stays
    // in place; every other kept object moved.
    const int n = int(kept.size());
    std::vector<int> tailIndex; // index into kept of the smallest tail of each length
    std::vector<int> previous(n, -1);
    for (int i = 0; i < n; ++i) {
        auto pos = std::lower_bound(tailIndex.begin(), tailIndex.end(), kept[i].second,
                                    [&](int k, int value) { return kept[k].second < value; });
        if (pos != tailIndex.begin()) {
            previous[i] = *(pos - 1);
        }
        if (pos == tailIndex.end()) {
            tailIndex.push_back(i);
        } else {
            *pos = i;
        }
    }
    std::vector<bool> stays(n, false);
    for (int k = tailIndex.empty() ? -1 : tailIndex.back(); k >= 0; k = previous[k]) {
        stays[k] = true;
    }
    for (int i = 0; i < n; ++i) {
        if (!stays[i]) {
            diff.moved.emplace_back(kept[i].first, kept[i].second);
        } else if (updatedIds.count(before[kept[i].first]) != 0) {
            diff.updated.push_back(kept[i].second);
        }
    }
    std::sort(diff.updated.begin(), diff.updated.end());
    return diff;
}

} // namespace store
