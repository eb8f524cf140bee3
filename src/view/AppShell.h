#pragma once

class NavigationController;
class ViewController;

// What the shared views and screens need of the application shell above
// them: the screens it switches between. The application installs its
// implementation at start-up; until then the session core shows nothing.
// Every operation runs on the main thread.
class AppShell {
public:
    virtual ~AppShell() = default;

    // Makes the sign-in screen the window's root.
    virtual void showLogin() = 0;
    // Makes the main tab bar the window's root.
    virtual void showMain() = 0;
    // The navigation controller of the screen the agent sees, or nullptr.
    virtual NavigationController* getCurrentNavController() = 0;
    // The top screen of the current navigation stack, or nullptr.
    virtual ViewController* getTopViewController() = 0;
    // Pushes onto the current navigation stack, animated; with none the screen is deleted.
    virtual void currentNavPush(ViewController* controller) = 0;
    // Recounts the app badge after unread counts changed.
    virtual void resetBadgeNumber() = 0;

    // The installed shell, or nullptr.
    static AppShell* shared();
    // The caller keeps ownership; nullptr uninstalls.
    static void install(AppShell* shell);
};
