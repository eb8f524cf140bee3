#pragma once

#include <QString>

// One plugin as the plugin manager's grids show it, copied from its store row.
struct PlugManageModel {
    qint64 pluginId = 0; // finds the row again when the manager saves
    QString iconName;    // the plugin's name, under its icon
    QString imageUrl;    // the icon's address
};
