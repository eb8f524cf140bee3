#include "webengine/WebEngineView.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <malloc.h>
#include <sys/mman.h>

namespace {

// How long after the last page closed its engine memory is given back: its renderer process has
// ended by then, and a page opened again at once finds the engine as it left it.
constexpr int kReleaseAfterMs = 3000;

// The views alive, and how often the last one has gone (main thread only).
int viewsAlive = 0;
int lastViewsGone = 0;

// The engine stays loaded once a page has opened (its browser cannot start twice in a process), and its
// library's code, some 60 MB of it, stays resident with it long after the last page has closed. While no
// page shows nothing runs that code: the kernel takes back the pages of the library that no other process
// maps, as it would under memory pressure, and the next page reads them again from the file. A kernel that
// does not know the advice refuses it and nothing changes. The heap the page freed goes back to the
// system too.
void releaseIdleEngine() {
#ifdef MADV_PAGEOUT
    const quintptr inLibrary = reinterpret_cast<quintptr>(&QWebEnginePage::staticMetaObject);
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = maps.readAll().split('\n');
        // The library is the file mapped where the page's class lives; it is mapped in several parts.
        QByteArray library;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
            if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= inLibrary &&
                inLibrary < range[1].toULongLong(nullptr, 16)) {
                library = line.mid(line.indexOf('/'));
            }
        }
        for (const QByteArray& line : lines) {
            if (library.startsWith('/') && line.endsWith(library)) {
                const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
                const quintptr from = range[0].toULongLong(nullptr, 16);
                madvise(reinterpret_cast<void*>(from), range[1].toULongLong(nullptr, 16) - from,
                        MADV_PAGEOUT);
            }
        }
    }
#endif
    malloc_trim(0);
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// "http://host:port" of an address.
QUrl originOf(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Hands every load of a frame to the view's owner before the engine starts it.
// The engine's navigation hook does not tell which document asked: a third
// party's frame inside a page that sends the whole page elsewhere looks there
// like the page itself. So a web address is judged when its request starts,
// where the engine tells who asked (FrameRequestFilter); what is not a web
// address makes no request and is judged here.
//
// A redirect is the exception. Its request keeps the asker of the load it
// continues, so a platform page's link to a third party's address that
// redirects would look as if the platform page asked for where it leads. The
// redirect is judged here, before the engine follows it, as asked for by the
// address that redirected: refused, its request is never made.
class FilteredPage : public QWebEnginePage {
public:
    FilteredPage(WebView* view, QObject* parent) : QWebEnginePage(parent), view_(view) {}

    bool allows(const QUrl& url, bool mainFrame, const std::optional<QUrl>& initiator) const {
        return !view_ || !view_->shouldStartLoad || view_->shouldStartLoad(url, mainFrame, initiator);
    }
    // The view is going: nothing is asked of it any more.
    void detach() { view_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isWebAddress(url)) {
            return allows(url, isMainFrame, QUrl());
        }
        // The address the main frame is on its way to: the one that redirects, when one does. A frame's
        // own redirects are left to the request filter: a frame sends no command, from wherever it comes.
        const QUrl redirectedBy = mainFrameGoesTo_;
        if (!isMainFrame) {
            return true;
        }
        mainFrameGoesTo_ = url;
        // A page that has loaded and sends itself on by script counts as a redirect too; its request tells
        // who asked. Only a server's redirect, of an address that never became the page shown, keeps the
        // asker of the load it continues.
        if (type != NavigationTypeRedirect || history()->currentItem().url() == redirectedBy) {
            return true;
        }
        return allows(url, true, originOf(redirectedBy));
    }

private:
    WebView* view_;
    QUrl mainFrameGoesTo_;
};

// Judges the request of each frame's load of a web address, with who asked for it.
class FrameRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    explicit FrameRequestFilter(FilteredPage* page) : QWebEngineUrlRequestInterceptor(page), page_(page) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QWebEngineUrlRequestInfo::ResourceType type = info.resourceType();
        const bool mainFrame = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
        if (!mainFrame && type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame) {
            return; // a picture, a script, a style sheet: not a page
        }
        if (page_->allows(info.requestUrl(), mainFrame, initiator(info))) {
            return;
        }
        info.block(true);
        if (mainFrame) {
            // Blocked alone, the load would put an error page in place of the page that asked; stopped
            // too, that page stays as it was.
            page_->triggerAction(QWebEnginePage::Stop);
        }
    }

private:
    // The engine gives no origin both when the app asked and when a document
    // without an origin of its own did; typed loads, back and reload are the app's.
    static std::optional<QUrl> initiator(const QWebEngineUrlRequestInfo& info) {
        if (!info.initiator().isEmpty()) {
            return info.initiator();
        }
        switch (info.navigationType()) {
        case QWebEngineUrlRequestInfo::NavigationTypeTyped:
        case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
        case QWebEngineUrlRequestInfo::NavigationTypeReload:
            return std::nullopt;
        default:
            return QUrl();
        }
    }

    FilteredPage* page_;
};

} // namespace

WebEngineView::WebEngineView(QWidget* parent) : QWebEngineView(parent) {
    ++viewsAlive;
    auto* page = new FilteredPage(this, this);
    page->setUrlRequestInterceptor(new FrameRequestFilter(page));
    setPage(page);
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
    static_cast<FilteredPage*>(page())->detach();
    QCoreApplication* const application = QCoreApplication::instance();
    if (--viewsAlive == 0 && application) {
        // Only when no page has opened and closed since.
        QTimer::singleShot(kReleaseAfterMs, application, [gone = ++lastViewsGone] {
            if (viewsAlive == 0 && gone == lastViewsGone) {
                releaseIdleEngine();
            }
        });
    }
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
