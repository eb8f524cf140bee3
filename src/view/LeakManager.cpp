/*
 * Looks for screens that outlive their disappearance. The status stored under a screen's tag
 * before it goes is compared with its status afterwards, so the "will" report has to come before
 * the "did" report. When the pair means the screen has left, a block queued on the main loop logs
 * it if it still exists.
 */
#include "view/LeakManager.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/ViewController.h"
#include "protocol/QwShopProtocolUtils.h"

#include <QPointer>

namespace {
// The screen's tag, kept on the screen object itself.
constexpr const char* kTagProperty = "qwLeakTag";
} // namespace

LeakManager& LeakManager::sharedManager() {
    static LeakManager manager;
    return manager;
}

QString LeakManager::createGuid() {
    return QwShopProtocolUtils::createUUID();
}

int LeakManager::checkStatus(const ViewController* screen) {
    return (screen->navigationController() ? 1 : 0) + (screen->presentingViewController() ? 2 : 0);
}

void LeakManager::viewControllerWillDisAppear(ViewController* screen) {
    QString tag = screen->property(kTagProperty).toString();
    if (tag.isEmpty()) {
        tag = createGuid();
        screen->setProperty(kTagProperty, tag);
    }
    statusDic_.insert(tag, checkStatus(screen));
}

void LeakManager::viewControllerDidDisAppear(ViewController* screen) {
    const QString tag = screen->property(kTagProperty).toString();
    if (tag.isEmpty()) {
        return;
    }
    const int status = checkStatus(screen);
    // A presented screen inside a navigation controller records 1 + 2 = 3; once dismissed it reads
    // 1 and is checked. One that read 1 both times is merely covered, so it is skipped.
    if (status == 0 || (status == 1 && statusDic_.value(tag) == 3)) {
        checkLeak(screen);
    }
}

void LeakManager::checkLeak(ViewController* screen) {
    const QString className = QString::fromLatin1(screen->metaObject()->className());
    // The pointer doesn't own the screen and turns null when it is destroyed.
    QPointer<ViewController> weak(screen);
    dispatch::runOnMain([weak, className] {
        if (weak) {
            Log::info(
                QStringLiteral("leak check: %1 is still alive after leaving the screen").arg(className));
        }
    });
}
