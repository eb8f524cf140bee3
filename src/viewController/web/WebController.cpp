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
#include <QTimer>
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
}

WebController::~WebController() {
    // The page answers its pending script calls as it goes: it goes while this screen is still whole.
    delete webView;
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
    // The first page of the process loads the engine, which holds the main thread for a second or more:
    // the screen shows first, and the engine loads behind it.
    QTimer::singleShot(0, this, &WebController::openPage);
}

void WebController::openPage() {
    if (isVisible()) {
        window()->repaint();
    }
    webView = WebView::create(this);
    if (!webView) {
        loading_.hideHUD();
        return; // logged by create: the page stays empty
    }
    webView->widget()->setObjectName(QStringLiteral("webView"));
    webView->shouldStartLoad = [this](const QUrl& url, bool mainFrame, const WebView::Parties& parties) {
        return shouldStartLoad(url, mainFrame, parties);
    };
    layout()->addWidget(webView->widget());
    webView->didFinishLoad = [this](bool ok) {
        loading_.hideHUD();
        if (!ok) {
            Log::info(QStringLiteral("visit web error %1").arg(webView->url().toString()));
            return;
        }
        showDocumentTitle();
    };
    // A page restored from the history, or one that moves on before it has finished, may never report
    // a finished load: the title follows the document's as it changes too. The engine names a page by its
    // address until its title is known (for good when it has none): the document itself is asked.
    webView->titleChanged = [this](const QString&) { showDocumentTitle(); };
    webView->loadRequest(QUrl(url_));
}

void WebController::showDocumentTitle() {
    QPointer<WebController> self(this);
    webView->evaluateJavaScript(QStringLiteral("document.title"), [self](const QVariant& title) {
        if (self) {
            self->setTitle(title.toString());
        }
    });
}

void WebController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    if (!webView || webView->isLoading() || webView->url().isEmpty()) {
        loading_ = CDQWProgressHUD::showHUDWithText(this, QStringLiteral("加载中"));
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

bool WebController::shouldStartLoad(const QUrl& address, bool mainFrame, const WebView::Parties& parties) {
    // The app's own loads count as from the address it was given.
    QList<QUrl> broughtBy;
    for (const std::optional<QUrl>& party : parties) {
        broughtBy.append(party ? *party : QUrl(url_));
    }
    const WebCommandFilter filter = WebCommandFilter::fromSettings(webHost(logic_));
    const WebCommandFilter::Command command = filter.commandFor(address, mainFrame, broughtBy);
    switch (command.action) {
    case WebCommandFilter::Action::Load:
        return true;
    case WebCommandFilter::Action::Refuse:
        Log::info(QStringLiteral("web page refused %1").arg(address.scheme()));
        loading_.hideHUD();
        return false;
    case WebCommandFilter::Action::Foreign: {
        // A frame's command may come from the platform itself: then the frame is named.
        // Named with its port: a page at another port of a platform host is not the platform's.
        const QUrl from = filter.outsiderOf(broughtBy).value_or(broughtBy.value(0));
        const QString party =
            from.port() == -1 ? from.host() : from.host() + u':' + QString::number(from.port());
        Log::info(QStringLiteral("web command refused from %1: %2")
                      .arg(party, address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString()));
        loading_.hideHUD();
        return false;
    }
    case WebCommandFilter::Action::Relogin:
        Log::info(QStringLiteral("web page asks to sign in again"));
        leaveWhenAsked(Leaving::SignInAgain);
        return false;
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
            self->leaveOnceStill(Leaving::ToRoot);
        }
    });
}

void WebController::leaveWhenAsked(Leaving leaving) {
    // Out of the engine's call first: leaving may delete the page that asked.
    QPointer<WebController> self(this);
    dispatch::runOnMain([self, leaving, &logic = logic_] {
        if (self) {
            self->leaveOnceStill(leaving);
        } else if (leaving == Leaving::SignInAgain) {
            logic.autoLogin();
        }
    });
}

void WebController::leaveOnceStill(Leaving leaving) {
    NavigationController* nav = navigationController();
    // A screen still sliding in or out would ignore the pop: a page that asks as soon as it opens is
    // left once the slide has ended.
    if (nav && nav->isTransitioning()) {
        QPointer<WebController> self(this);
        dispatch::runOnMainAfter(kTransitionMs, [self, leaving, &logic = logic_] {
            if (self) {
                self->leaveOnceStill(leaving);
            } else if (leaving == Leaving::SignInAgain) {
                logic.autoLogin();
            }
        });
        return;
    }
    if (leaving == Leaving::ToRoot) {
        // Left before the delay ran out: nothing holds the page any more.
        if (nav) {
            nav->popToRootViewControllerAnimated(true);
        }
        return;
    }
    // Leaving first: the sign-in that follows may replace the window's screens.
    if (nav) {
        nav->popViewControllerAnimated(true);
    }
    logic_.autoLogin();
}
