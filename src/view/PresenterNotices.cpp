#include "view/PresenterNotices.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "presenter/Presenter.h"

#include <QObject>
#include <QWidget>

#include <memory>

void showPresenterNotices(Presenter& presenter, QWidget* screen) {
    // What the presenter says shows while the presenter lives, even once its screen went (the answer
    // to a save made on leaving); the busy indicator is the screen's and goes with it.
    QObject::connect(&presenter, &Presenter::toast, &presenter,
                     [](const QString& text) { CDQWProgressHUD::showAutoDissmissHUDByText(text); });
    auto shown = std::make_shared<CDQWProgressHUD::Busy>();
    QObject::connect(&presenter, &Presenter::busy, screen, [shown, screen](const QString& text) {
        // A second wait before the first ended shows its own text in the one indicator.
        *shown = text.isEmpty() ? CDQWProgressHUD::showHUD(screen)
                                : CDQWProgressHUD::showHUDWithText(screen, text);
    });
    QObject::connect(&presenter, &Presenter::busyEnded, screen, [shown] { shown->hideHUD(); });
    QObject::connect(&presenter, &Presenter::alert, &presenter,
                     [](const QString& text) { CDQWProgressHUD::showSysAlert(text); });
}
