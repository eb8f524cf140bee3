#pragma once

#include "DBModel/PluginDB.h"

#include <optional>

// How the work centre's plugin rows hand a tapped plugin to their screen;
// nothing stands for the add item.
class pluginDelegate {
public:
    virtual ~pluginDelegate() = default;
    virtual void pluginClick(const std::optional<PluginDB>& plugin) = 0;
};
