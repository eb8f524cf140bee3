#include "view/PresenterNotices.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "presenter/Presenter.h"

#include <QObject>

#include <memory>

void showPresenterNotices(Presenter& presenter, QObject* screen) {
    auto shown = std::make_shared<bool>(false);
    // What the presenter says shows while the presenter lives, even once its screen went (the answer
    // to a save made on leaving); the busy indicator is the screen's and goes with it.
    QObject::connect(&presenter, &Presenter::toast, &presenter,
                     [](const QString& text) { CDQWProgressHUD::showAutoDissmissHUDByText(text); });
    QObject::connect(&presenter, &Presenter::busy, screen, [shown](const QString& text) {
        *shown = true;
        if (text.isEmpty()) {
            CDQWProgressHUD::showHUD();
        } else {
            CDQWProgressHUD::showHUDWithText(text);
        }
    });
    QObject::connect(&presenter, &Presenter::busyEnded, screen, [shown] {
        *shown = false;
        CDQWProgressHUD::hideHUD();
    });
    QObject::connect(&presenter, &Presenter::alert, &presenter,
                     [](const QString& text) { CDQWProgressHUD::showSysAlert(text); });
    QObject::connect(screen, &QObject::destroyed, [shown] {
        if (*shown) {
            CDQWProgressHUD::hideHUD();
        }
    });
}
