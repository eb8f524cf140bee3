#pragma once

// Registers in the storyboard "Main" the screens of the settings tab and the
// account screens that the sign-in screen opens (registration, recovery).
class SettingsScreens {
public:
    static void registerScreens();
};
