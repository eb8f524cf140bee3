#include "viewController/web/WebController.h"

#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebView.h"

#include <QIcon>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* barImageItem(const QString& image, const QString& name) {
    auto* item = new QToolButton();
    item->setObjectName(name);
    item->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(image))));
    item->setIconSize(QSize(22, 22));
    item->setAutoRaise(true);
    return item;
}

// "http://host:port" of the app's web pages: the host of the authenticated jump address.
QString webHost(LogicManager& logic) {
    const std::optional<QString> jump = logic.getPluginUrl(QString());
    if (!jump) {
        return {};
    }
    return QUrl(*jump).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

} // namespace

WebController::WebController(QWidget* parent)
    : QWBaseController(parent), logic_(LogicManager::sharedLogicManager()) {
    setHidesBottomBarWhenPushed(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    webView = WebView::create(this);
    if (!webView) {
        return; // logged by create: the page stays empty
    }
    webView->widget()->setObjectName(QStringLiteral("webView"));
    webView->shouldStartLoad = [this](const QUrl& url, bool mainFrame, const std::optional<QUrl>& initiator) {
        return shouldStartLoad(url, mainFrame, initiator);
    };
    layout->addWidget(webView->widget());
}

WebController::~WebController() {
    // The page answers its pending script calls as it goes: it goes while this screen is still whole.
    delete webView;
    CDQWProgressHUD::hideHUD();
}

void WebController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("WebController"),
                               [] { return new WebController(); });
}

void WebController::viewDidLoad() {
    QWBaseController::viewDidLoad();
    setTitle(QString());
    QToolButton* back = barImageItem(QStringLiteral("navigation_back"), QStringLiteral("navBack"));
    connect(back, &QToolButton::clicked, this, &WebController::navBack);
    setLeftBarItem(back);
    QToolButton* close = barImageItem(QStringLiteral("navigation_close"), QStringLiteral("navClose"));
    connect(close, &QToolButton::clicked, this, &WebController::navClose);
    setRightBarItem(close);
    if (!webView) {
        return;
    }
    webView->didFinishLoad = [this](bool ok) {
        CDQWProgressHUD::hideHUD();
        if (!ok) {
            Log::info(QStringLiteral("visit web error %1").arg(webView->url().toString()));
            return;
        }
        QPointer<WebController> self(this);
        webView->evaluateJavaScript(QStringLiteral("document.title"), [self](const QVariant& title) {
            if (self) {
                self->setTitle(title.toString());
            }
        });
    };
    // A page restored from the history, or one that moves on before it has finished, may never report
    // a finished load: the title follows the document's as it changes too.
    webView->titleChanged = [this](const QString& title) { setTitle(title); };
    webView->loadRequest(QUrl(url_));
}

void WebController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    if (webView && (webView->isLoading() || webView->url().isEmpty())) {
        CDQWProgressHUD::showHUDWithText(QStringLiteral("加载中"));
    }
}

void WebController::navBack() {
    if (webView && webView->canGoBack()) {
        webView->goBack();
    } else if (navigationController()) {
        navigationController()->popViewControllerAnimated(true);
    }
}

void WebController::navClose() {
    if (navigationController()) {
        navigationController()->popToRootViewControllerAnimated(true);
    }
}

bool WebController::shouldStartLoad(const QUrl& address, bool mainFrame,
                                    const std::optional<QUrl>& initiator) {
    // The document that asks, which need not be the page shown: a frame inside it may send the whole
    // page elsewhere. The app's own loads count as from the address it was given.
    const QUrl from = initiator ? *initiator : QUrl(url_);
    const WebCommandFilter::Command command =
        WebCommandFilter::fromSettings(webHost(logic_)).commandFor(address, mainFrame, from);
    switch (command.action) {
    case WebCommandFilter::Action::Load:
        return true;
    case WebCommandFilter::Action::Refuse:
        Log::info(QStringLiteral("web page refused %1").arg(address.scheme()));
        CDQWProgressHUD::hideHUD();
        return false;
    case WebCommandFilter::Action::Foreign:
        Log::info(QStringLiteral("web command refused from %1: %2")
                      .arg(from.host(), address.adjusted(QUrl::RemoveQuery).toString()));
        CDQWProgressHUD::hideHUD();
        return false;
    case WebCommandFilter::Action::Relogin: {
        // Leaving first: the sign-in that follows may replace the window's screens.
        QPointer<WebController> self(this);
        dispatch::runOnMain([self, &logic = logic_] {
            if (self && self->navigationController()) {
                self->navigationController()->popViewControllerAnimated(true);
            }
            logic.autoLogin();
        });
        return false;
    }
    case WebCommandFilter::Action::Close:
        closeAfter(command.delaySeconds);
        return false;
    }
    return true;
}

void WebController::closeAfter(int seconds) {
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("提交成功"));
    QPointer<WebController> self(this);
    dispatch::runOnMainAfter(qint64(seconds) * 1000, [self] {
        if (self) {
            self->closeOnceStill();
        }
    });
}

void WebController::closeOnceStill() {
    NavigationController* nav = navigationController();
    // Left before the delay ran out: nothing holds the page any more.
    if (!nav) {
        return;
    }
    // A screen still sliding in or out would ignore the pop: the page asked to close as soon as it
    // opened, so it closes once the slide has ended.
    if (nav->isTransitioning()) {
        QPointer<WebController> self(this);
        dispatch::runOnMainAfter(kTransitionMs, [self] {
            if (self) {
                self->closeOnceStill();
            }
        });
        return;
    }
    nav->popToRootViewControllerAnimated(true);
}
