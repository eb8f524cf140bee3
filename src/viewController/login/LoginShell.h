#pragma once

// What the sign-in screens need of the application shell above them: the
// gesture-lock step that follows a sign-in, and a fresh sign-in screen as
// the window's root. The shell installs its implementation at start-up.
class LoginShell {
public:
    virtual ~LoginShell() = default;

    // The gesture set-up or entry screen, then the main tab bar.
    virtual void showGes() = 0;
    // Makes a fresh sign-in screen the window's root.
    virtual void showLogin() = 0;

    static LoginShell* shared();
    // The caller keeps ownership; nullptr removes it.
    static void setShared(LoginShell* shell);
};
