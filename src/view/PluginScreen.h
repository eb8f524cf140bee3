#pragma once

// The plugin manager ("PluginVC"), as the screens that open it see it.
class PluginScreen {
public:
    virtual ~PluginScreen() = default;

    // The plugin position the manager shows: 1 the work centre, 2 the chat.
    virtual void setPosition_id(int position) = 0;
};
