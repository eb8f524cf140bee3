#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// What the in-app web page does with an address it is about to load. Pages
// ask the app to sign in again or to close the page by navigating to one of
// two command addresses; everything else loads when it is a web address.
// Only the platform's own pages may send commands, and only for the whole
// page: a page of any other origin (a third party's, reached by a link from a
// plugin, on another host or at another port or scheme of a platform host),
// a third party's frame inside a platform page, or a third party's address on
// the way (a redirect, through the platform's own redirect to any address)
// could otherwise sign the agent out and in again or close the screen at will.
class WebCommandFilter {
public:
    enum class Action {
        Load,    // let the engine load it
        Refuse,  // not a web address: cancelled, nothing else happens
        Relogin, // cancelled; the page leaves and the app signs in again
        Close,   // cancelled; "提交成功" shows and the page closes after delaySeconds
        Foreign, // a command not from a platform page, or for a frame: cancelled and logged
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

    // The platform's origins are texts as originOf gives them.
    WebCommandFilter(QUrl relogin, QUrl close, QSet<QString> platformOrigins)
        : relogin_(std::move(relogin)), close_(std::move(close)),
          platformOrigins_(std::move(platformOrigins)) {}

    // The addresses in force: the settings, else the default paths on webHost
    // ("http://host:port"; empty when the app has no web host yet). The
    // platform's origins are those of the endpoints' web addresses and of the
    // stored plugins.
    static WebCommandFilter fromSettings(const QString& webHost);

    // "scheme://host:port" of a web address, with the scheme's own port when
    // it names none; empty for any other address. Every address of one origin
    // gives the same text, whatever user information it carries and however
    // its host is spelt (its case, its absolute form with a final ".").
    static QString originOf(const QUrl& address);

    // For the platform's own pages, the re-login command is the re-login
    // address exactly (a trailing "/" aside) and the close command is any
    // address that begins with the close address, a path after it included;
    // an address is compared by its origin, path, query and fragment, so user
    // information or how its host and port are spelt make no other address.
    // The close delay is read from what follows the close address: the
    // leading digits right after "?delay=", else those one character further
    // on; 1 s when too little follows to hold a number.
    // A command is taken only for the main frame, and only when everyone who
    // took part in bringing it about is of the platform's origins: broughtBy
    // holds their addresses (for the app's own loads, the address it was
    // given; an empty one for a document without an origin). For a frame
    // inside the page, or when brought about by anyone else, an address at
    // either command's origin and path (whatever query, fragment or user
    // information it carries) or beginning with the close address is refused
    // (Foreign), so that no one else has the engine request it; other web
    // addresses load in any frame.
    Command commandFor(const QUrl& address, bool mainFrame, const QList<QUrl>& broughtBy) const;
    // The first of them that is not of the platform's origins; none when all are.
    std::optional<QUrl> outsiderOf(const QList<QUrl>& broughtBy) const;

    const QUrl& relogin() const { return relogin_; }
    const QUrl& close() const { return close_; }
    const QSet<QString>& platformOrigins() const { return platformOrigins_; }

private:
    QUrl relogin_;
    QUrl close_;
    QSet<QString> platformOrigins_;
};
