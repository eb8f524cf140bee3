#pragma once

#include <QHash>
#include <QString>

class ViewController;

// Notices screens that stay alive after they have left the screen: a screen
// reports its disappearance, and once it has left for good the manager looks
// on a later turn of the main loop whether it is still there. Main thread only.
class LeakManager {
public:
    static LeakManager& sharedManager();

    static QString createGuid();
    // 1 when the screen is in a navigation controller, plus 2 when another screen presents it.
    static int checkStatus(const ViewController* screen);
    // Tags the screen on its first report and records its status.
    void viewControllerWillDisAppear(ViewController* screen);
    // A screen that has left all containers (status 0), or that was
    // presented and is now only in its navigation controller, is checked.
    void viewControllerDidDisAppear(ViewController* screen);
    // Logs when the screen is still alive on a later turn of the main loop.
    void checkLeak(ViewController* screen);

private:
    QHash<QString, int> statusDic_;
};
