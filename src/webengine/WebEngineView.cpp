#include "webengine/WebEngineView.h"

#include <QWebEngineHistory>
#include <QWebEnginePage>

namespace {

// Hands every navigation to the view's owner before the engine starts it.
class FilteredPage : public QWebEnginePage {
public:
    FilteredPage(WebView* view, QObject* parent) : QWebEnginePage(parent), view_(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !view_->shouldStartLoad || view_->shouldStartLoad(url, isMainFrame);
    }

private:
    WebView* view_;
};

} // namespace

WebEngineView::WebEngineView(QWidget* parent) : QWebEngineView(parent) {
    setPage(new FilteredPage(this, this));
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (didFinishLoad) {
            didFinishLoad(ok);
        }
    });
    connect(this, &QWebEngineView::titleChanged, this, [this](const QString& title) {
        if (WebView::titleChanged) {
            WebView::titleChanged(title);
        }
    });
}

WebEngineView::~WebEngineView() {
    // The engine's own tear-down below may still report a stopped load: the handlers go first, before
    // the part of this object that holds them.
    disconnect(this, nullptr, this, nullptr);
    shouldStartLoad = nullptr;
}

void WebEngineView::loadRequest(const QUrl& address) {
    load(address);
}

bool WebEngineView::canGoBack() const {
    return history()->canGoBack();
}

void WebEngineView::goBack() {
    back();
}

bool WebEngineView::isLoading() const {
    return page()->isLoading();
}

QUrl WebEngineView::url() const {
    // The history's current entry is the last committed navigation; the page's own address already
    // shows a load the app started before the load has gone anywhere.
    const QWebEngineHistoryItem item = history()->currentItem();
    return item.isValid() ? item.url() : QUrl();
}

void WebEngineView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result) {
    page()->runJavaScript(script, [result = std::move(result)](const QVariant& value) {
        if (result) {
            result(value);
        }
    });
}
