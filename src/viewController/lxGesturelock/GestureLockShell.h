#pragma once

class ViewController;

// What the gesture screens need of the application shell, which lies above
// them: the screen to present on, and the way back to the sign-in screen.
// The shell installs its implementation at start-up.
class GestureLockShell {
public:
    virtual ~GestureLockShell() = default;

    // The top screen of the current navigation stack.
    virtual ViewController* getTopViewController() = 0;
    // Ends the session (the log-out message, store torn down).
    virtual void logout() = 0;
    // Makes the sign-in screen the window's root.
    virtual void showLogin() = 0;

    static GestureLockShell* shared();
    // Presents the screen without animation over the installed shell's top
    // screen; a screen that cannot be shown is deleted.
    static void presentOnTop(ViewController* screen);
    // The caller keeps ownership; nullptr removes it.
    static void setShared(GestureLockShell* shell);
};
