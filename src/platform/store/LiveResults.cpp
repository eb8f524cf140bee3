#include "platform/store/LiveResults.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace store {

namespace {

// SQLite's classes of values in sort order.
int storageClass(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) {
        return 0;
    }
    return std::holds_alternative<QString>(v) ? 2 : 1;
}

template <class T> int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareValues(const Value& a, const Value& b) {
    const int classA = storageClass(a);
    const int classB = storageClass(b);
    if (classA != classB || classA == 0) {
        return threeWay(classA, classB);
    }
    if (classA == 1) {
        const auto* intA = std::get_if<qint64>(&a);
        const auto* intB = std::get_if<qint64>(&b);
        if (intA != nullptr && intB != nullptr) {
            return threeWay(*intA, *intB);
        }
        // long double holds every 64-bit integer exactly.
        auto number = [](const Value& v) {
            const auto* i = std::get_if<qint64>(&v);
            return i != nullptr ? static_cast<long double>(*i)
                                : static_cast<long double>(std::get<double>(v));
        };
        return threeWay(number(a), number(b));
    }
    // The binary collation compares the UTF-8 bytes.
    const QByteArray textA = std::get<QString>(a).toUtf8();
    const QByteArray textB = std::get<QString>(b).toUtf8();
    const int common = int(std::min(textA.size(), textB.size()));
    const int c = std::memcmp(textA.constData(), textB.constData(), size_t(common));
    return c != 0 ? threeWay(c, 0) : threeWay(textA.size(), textB.size());
}

} // namespace

int compareInOrder(const std::vector<Value>& a, ObjectId aId, const std::vector<Value>& b, ObjectId bId,
                   const std::vector<Sort>& sorts) {
    for (size_t i = 0; i < sorts.size(); ++i) {
        const int c = compareValues(a[i], b[i]);
        if (c != 0) {
            return sorts[i].ascending ? c : -c;
        }
    }
    const bool ascending = sorts.empty() || sorts.back().ascending;
    const int c = threeWay(aId, bId);
    return ascending ? c : -c;
}

void logRefreshFailure(const char* entity, const char* what) {
    Log::info(
        QStringLiteral("Store: error: a live list of %1 could not follow a save and stays as it was: %2")
            .arg(QString::fromUtf8(entity), QString::fromUtf8(what)));
}

ResultChanges diffResults(const std::vector<ObjectId>& before, const std::vector<ObjectId>& after,
                          const std::unordered_set<ObjectId>& updatedIds) {
    ResultChanges diff;
    // Rows the same at both ends stay in place: a save mostly adds a row at one end or changes one row,
    // so only the rows between those ends are matched by id.
    const int nb = int(before.size());
    const int na = int(after.size());
    int head = 0;
    while (head < nb && head < na && before[size_t(head)] == after[size_t(head)]) {
        ++head;
    }
    int tail = 0;
    while (tail < nb - head && tail < na - head &&
           before[size_t(nb - 1 - tail)] == after[size_t(na - 1 - tail)]) {
        ++tail;
    }
    auto keptInPlace = [&](int oldIndex, int newIndex) {
        if (!updatedIds.empty() && updatedIds.count(before[size_t(oldIndex)]) != 0) {
            diff.updated.push_back(newIndex);
        }
    };
    for (int i = 0; i < head; ++i) {
        keptInPlace(i, i);
    }
    for (int k = 0; k < tail; ++k) {
        keptInPlace(nb - tail + k, na - tail + k);
    }

    std::unordered_map<ObjectId, int> oldIndex;
    std::unordered_map<ObjectId, int> newIndex;
    for (int i = head; i < nb - tail; ++i) {
        oldIndex[before[size_t(i)]] = i;
    }
    for (int i = head; i < na - tail; ++i) {
        newIndex[after[size_t(i)]] = i;
    }
    // Objects kept, in their old order, with their new positions.
    std::vector<std::pair<int, int>> kept; // old index, new index
    for (int i = head; i < nb - tail; ++i) {
        auto it = newIndex.find(before[size_t(i)]);
        if (it == newIndex.end()) {
            diff.deleted.push_back(i);
        } else {
            kept.emplace_back(i, it->second);
        }
    }
    for (int i = head; i < na - tail; ++i) {
        if (oldIndex.count(after[size_t(i)]) == 0) {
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
        } else {
            keptInPlace(kept[i].first, kept[i].second);
        }
    }
    std::sort(diff.updated.begin(), diff.updated.end());
    return diff;
}

} // namespace store
