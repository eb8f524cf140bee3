#pragma once

#include <QString>
#include <QUrl>

// What the in-app web page does with an address it is about to load. Pages
// ask the app to sign in again or to close the page by navigating to one of
// two command addresses; everything else loads when it is a web address.
class WebCommandFilter {
public:
    enum class Action {
        Load,    // let the engine load it
        Refuse,  // not a web address: cancelled, nothing else happens
        Relogin, // cancelled; the page leaves and the app signs in again
        Close,   // cancelled; "提交成功" shows and the page closes after delaySeconds
    };
    struct Command {
        Action action = Action::Load;
        int delaySeconds = 0;
        bool operator==(const Command&) const = default;
    };

    // The settings that hold the two command addresses; empty means the
    // default path on the host of the app's web pages.
    static const QString kReloginSetting;
    static const QString kCloseSetting;
    static const QString kReloginPath;
    static const QString kClosePath;

    WebCommandFilter(QUrl relogin, QUrl close) : relogin_(std::move(relogin)), close_(std::move(close)) {}

    // The addresses in force: the settings, else the default paths on webHost
    // ("http://host:port"; empty when the app has no web host yet).
    static WebCommandFilter fromSettings(const QString& webHost);

    // Only main-frame loads carry commands; frames inside a page load freely
    // as long as they are web addresses. The close delay is the "delay" query
    // value: 1 s without one, its leading digits otherwise (0 when none).
    Command commandFor(const QUrl& address, bool mainFrame) const;

    const QUrl& relogin() const { return relogin_; }
    const QUrl& close() const { return close_; }

private:
    QUrl relogin_;
    QUrl close_;
};
