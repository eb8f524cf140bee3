/*
 * Keeps the path of opened groups as a list: opening appends, going back cuts from the end.
 */
#include "Service/GroupTitleManager.h"

void GroupTitleManager::add(qint64 groupId, const QString& name) {
    if (groupId == 1) {
        groupTitleArray.clear();
    }
    GroupItem item;
    item.groupId = groupId;
    item.groupName = name;
    groupTitleArray.append(item);
}

void GroupTitleManager::back() {
    if (!groupTitleArray.isEmpty()) {
        groupTitleArray.removeLast();
    }
}

void GroupTitleManager::backTo(qint64 groupId) {
    for (qsizetype i = 0; i < groupTitleArray.size(); ++i) {
        if (groupTitleArray[i].groupId == groupId) {
            // The match itself stays: going back to 5 in 1, 5, 9 leaves 1, 5.
            groupTitleArray.resize(i + 1);
            return;
        }
    }
}

std::optional<QString> GroupTitleManager::currentTitle() const {
    // last() needs a non-empty list, so an empty path answers nothing.
    if (groupTitleArray.isEmpty()) {
        return std::nullopt;
    }
    return groupTitleArray.last().groupName;
}

std::optional<qint64> GroupTitleManager::currentGroupId() const {
    if (groupTitleArray.isEmpty()) {
        return std::nullopt;
    }
    return groupTitleArray.last().groupId;
}
