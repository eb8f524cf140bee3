/*
 * Copies a stored group row into the plain value the lists hold, turning unset fields into 0 or
 * empty text.
 */
#include "Service/GroupItem.h"

#include "DBModel/OrgGroupDB.h"

GroupItem GroupItem::groupWithOrgGroupDb(const OrgGroupDB& group) {
    GroupItem item;
    item.groupId = group.gid.value_or(0);
    item.groupName = group.name.value_or(QString());
    item.groupType = group.type.value_or(QString());
    item.requestedVersion = quint64(group.requestedVersion.value_or(0));
    item.serverVersion = quint64(group.serverVersion.value_or(0));
    return item;
}
