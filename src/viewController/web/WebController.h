#pragma once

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

    // Outlet; nullptr when the web engine could not be loaded.
    WebView* webView = nullptr;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // Answers whether the engine may load the address; initiator as WebView
    // tells it (nullopt when the app asked).
    bool shouldStartLoad(const QUrl& address, bool mainFrame, const std::optional<QUrl>& initiator);
    void closeAfter(int seconds);
    void closeOnceStill();

    // The facade, which lives as long as the process: the web host and the sign-in a page may ask for.
    LogicManager& logic_;
    QString url_;
};
