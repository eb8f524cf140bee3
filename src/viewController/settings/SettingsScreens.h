#pragma once

// Registers in the storyboard "Main" the screens of the settings tab and the
// account screens that the sign-in screen opens (registration, recovery). The
// screens the tab itself opens (profile, message, chat, feedback and about
// settings) are made by it, with its sign-in and services, not by identifier.
class SettingsScreens {
public:
    static void registerScreens();
};
