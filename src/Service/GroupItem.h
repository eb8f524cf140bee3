#pragma once

#include <QString>

class OrgGroupDB;

// One group of the shop's organisation tree as the contact screens show it.
struct GroupItem {
    qint64 groupId = 0;
    QString groupName;
    QString groupType;
    quint64 requestedVersion = 0; // version of the group's own reply when it was stored
    quint64 serverVersion = 0;    // version the server last announced

    static GroupItem groupWithOrgGroupDb(const OrgGroupDB& group);
};
