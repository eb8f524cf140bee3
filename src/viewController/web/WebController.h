#pragma once

#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWBaseController.h"
#include "view/WebScreen.h"
#include "viewController/web/WebCommandFilter.h"

#include <optional>

class LogicManager;
class WebView;

// The in-app web page: one address inside the app, with a back item that
// steps through the page's history before it leaves and a close item that
// returns to the first screen. Pages may navigate to the two command
// addresses of WebCommandFilter. Under ("Main", "WebController").
class WebController : public QWBaseController, public WebScreen {
    Q_OBJECT
public:
    explicit WebController(QWidget* parent = nullptr);
    ~WebController() override;
    static void registerScreen();

    void setUrl(const QString& url) override { url_ = url; }
    QString url() const { return url_; }

    void navBack();
    void navClose();

    // Outlet; nullptr until the page opens, just after the screen shows, and when the web engine could
    // not be loaded.
    WebView* webView = nullptr;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // Makes the web view and loads the address.
    void openPage();
    // The bar's title becomes the document's own, as the page answers it.
    void showDocumentTitle();

    enum class Leaving { ToRoot, SignInAgain };

    // Answers whether the engine may load the address; parties as WebView tells them.
    bool shouldStartLoad(const QUrl& address, bool mainFrame, const QList<std::optional<QUrl>>& parties);
    void closeAfter(int seconds);
    // Leaves as the page asked, on the main queue: to the first screen, or back to the screen before
    // and signed in again.
    void leaveWhenAsked(Leaving leaving);
    // The same, once no screen slides in or out any more.
    void leaveOnceStill(Leaving leaving);

    // The facade, which lives as long as the process: the web host and the sign-in a page may ask for.
    LogicManager& logic_;
    QString url_;
    // The page's load, until it finished or was refused.
    CDQWProgressHUD::Busy loading_;
};
