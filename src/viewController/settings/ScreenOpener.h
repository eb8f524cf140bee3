#pragma once

#include <QString>

class ViewController;

// Opens screens of the storyboard "Main" that other parts of the app provide.
// While one is not registered, an empty screen under the given title stands in
// for it, so every row still leads somewhere.
class ScreenOpener {
public:
    // The screen, or the titled stand-in; owned by the caller.
    static ViewController* make(const QString& identifier, const QString& title);
    // Pushes it, animated, on the navigation stack of `from`; answers the pushed screen.
    static ViewController* push(ViewController* from, const QString& identifier, const QString& title);
    // The in-app web page at the address; an empty title leaves the page's own.
    static ViewController* openWeb(ViewController* from, const QString& url, const QString& title = {});
};
