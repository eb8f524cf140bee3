#pragma once

#include <QString>

// One group of the shop's organisation tree as the directory screen hands it
// to the pop-down group menu.
struct GroupItem {
    QString groupName;
};
