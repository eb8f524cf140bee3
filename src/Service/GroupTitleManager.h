#pragma once

#include "Service/GroupItem.h"

#include <QList>

#include <optional>

// The breadcrumb of the groups opened on the way down, oldest first; the last
// one is the open group.
class GroupTitleManager {
public:
    // Opening the root (1) starts the breadcrumb afresh; duplicates are kept.
    void add(qint64 groupId, const QString& name);
    void back();
    // Cuts everything after the first item with that id; nothing when none has it.
    void backTo(qint64 groupId);
    std::optional<QString> currentTitle() const;
    std::optional<qint64> currentGroupId() const;
    void clear() { groupTitleArray.clear(); }

    QList<GroupItem> groupTitleArray;
};
