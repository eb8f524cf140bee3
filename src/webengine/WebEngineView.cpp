#include "webengine/WebEngineView.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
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

// "http://host:port/" of an address, as the engine gives a document's origin.
QUrl originOf(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .resolved(QUrl(QStringLiteral("/")));
}

using Parties = WebView::Parties;

void add(Parties& parties, const std::optional<QUrl>& party) {
    if (!parties.contains(party)) {
        parties.append(party);
    }
}

void add(Parties& parties, const Parties& more) {
    for (const std::optional<QUrl>& party : more) {
        add(parties, party);
    }
}

// Hands every load of a frame to the view's owner before its request is made,
// with everyone who took part in bringing it about.
//
// No single hook of the engine tells that. Its navigation hook sees each step
// of the main frame (a new load, each redirect, a step through the history)
// but not who asked; its request hook (FrameRequestFilter) sees who asked but
// not the steps before: a redirect's request keeps the asker of the load it
// continues, a step through the history the asker that first made its entry.
// The kinds the navigation hook gives do not tell either: a script's or a
// <meta refresh>'s navigation, a server's redirect and a step back to an entry
// that one of those made all come as redirects. And a redirect's request is
// made whatever the request hook answers once it has taken a moment to: only
// a new load's request waits for it.
//
// So the page keeps the account itself. The navigation hook records each step
// of the main frame and who took part in it: for the app's own load, the app
// alone; for the app's own step back, whoever brought about the entry it goes
// to; for anything else the page starts (a link, a form, a script, a step
// through the history, a reload), the page shown, everyone who brought it
// about and whoever brought about an entry at that address; a redirect adds
// the address that redirected. A new load is judged by the request hook, which
// adds who asked, before its request is made: refused, it is never made. A
// redirect of the main frame's navigation under way, and a frame's redirect,
// are judged by the navigation hook, which cannot tell a server's redirect
// from a script's navigation of a page still loading: it counts every document
// of the page that could have asked (the page shown and its frames) as having
// taken part.
class FilteredPage : public QWebEnginePage {
public:
    FilteredPage(WebView* view, QObject* parent) : QWebEnginePage(parent), view_(view) {
        // The page shown changes when a navigation commits (a same-document one included).
        connect(this, &QWebEnginePage::urlChanged, this, &FilteredPage::committed);
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus && info.url() == lastStep_) {
                underWay_ = false;
            }
        });
    }

    bool allows(const QUrl& url, bool mainFrame, const Parties& parties) const {
        return !view_ || !view_->shouldStartLoad || view_->shouldStartLoad(url, mainFrame, parties);
    }
    // The view is going: nothing is asked of it any more.
    void detach() { view_ = nullptr; }

    // The app is about to load an address, or to step back: told before the engine starts.
    void appLoads() { appLoads_ = true; }
    void appGoesBack() { appBack_ = history()->backItem().url(); }

    // Who took part in the main frame's request for the address, with the document that asked for it
    // (std::nullopt when the engine names none: the app's load, a step through the history, a reload).
    Parties partiesOfMainFrameRequest(const QUrl& url, const std::optional<QUrl>& asker) {
        if (url != lastStep_) {
            // A request the navigation hook did not see coming: nobody can tell who took part.
            add(parties_, QUrl());
        }
        if (asker) {
            add(parties_, *asker);
        }
        return parties_;
    }
    // A frame inside the page loads the address. (A frame of no web address is made by the page or by
    // one of its frames, which count already.)
    void frameLoads(const QUrl& url) {
        if (isWebAddress(url)) {
            add(frames_, originOf(url));
        }
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame) {
            frameLoads(url);
            if (!isWebAddress(url)) {
                return allows(url, false, {QUrl()});
            }
            // A frame's redirect is judged here, as the main frame's is, with the page's frames.
            return type != NavigationTypeRedirect || allows(url, false, frames_);
        }
        // Only the app starts a typed load; the page's own steps come as other kinds.
        const bool appLoad = type == NavigationTypeTyped && std::exchange(appLoads_, false);
        const bool appBack = !url.isEmpty() && url == std::exchange(appBack_, QUrl());
        const bool redirect = type == NavigationTypeRedirect && !appLoad && !appBack;
        const bool continues = redirect && underWay_;
        if (appLoad) {
            parties_ = {std::nullopt};
        } else if (appBack) {
            parties_ = entries_.value(url, {QUrl()});
        } else {
            if (redirect) {
                add(parties_, originOf(lastStep_));
            } else {
                parties_.clear();
            }
            add(parties_, shownParties_);
            add(parties_, entries_.value(url));
        }
        lastStep_ = url;
        underWay_ = true;
        if (continues) {
            Parties couldHaveAsked = parties_;
            add(couldHaveAsked, frames_);
            return allows(url, true, couldHaveAsked);
        }
        return isWebAddress(url) || allows(url, true, parties_);
    }

private:
    void committed(const QUrl& url) {
        appLoads_ = false;
        appBack_.clear();
        if (std::exchange(underWay_, false)) {
            // A new document: brought about by the navigation that ends here; the frames of the last one
            // have gone with it.
            shownParties_ = parties_;
            frames_.clear();
        } else {
            // The same document at another address (or one that no navigation under way tells of).
            add(shownParties_, parties_);
        }
        if (url.isEmpty()) {
            return;
        }
        lastStep_ = url;
        add(shownParties_, originOf(url));
        add(entries_[url], shownParties_);
    }

    WebView* view_;
    bool appLoads_ = false;
    QUrl appBack_;
    // The main frame's navigation under way, or the last one: the address of its last step, who took part
    // in it so far, and whether it is still under way (from its first step until it commits or ends).
    QUrl lastStep_;
    Parties parties_;
    bool underWay_ = false;
    // Who took part in bringing about the page shown, its own address included; the same for each address
    // the main frame has shown, over every time it showed it; and the origins of the page's frames.
    Parties shownParties_;
    QHash<QUrl, Parties> entries_;
    Parties frames_;
};

// Judges the request of each frame's new load of a web address, with who took part in it.
class FrameRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    explicit FrameRequestFilter(FilteredPage* page) : QWebEngineUrlRequestInterceptor(page), page_(page) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QWebEngineUrlRequestInfo::ResourceType type = info.resourceType();
        const bool mainFrame = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
        if (!mainFrame && type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame) {
            return; // a picture, a script, a style sheet: not a page
        }
        const std::optional<QUrl> asker = initiator(info);
        Parties parties;
        if (mainFrame) {
            parties = page_->partiesOfMainFrameRequest(info.requestUrl(), asker);
        } else {
            page_->frameLoads(info.requestUrl());
            parties = {asker ? *asker : QUrl()};
        }
        if (page_->allows(info.requestUrl(), mainFrame, parties)) {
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
    // The engine gives no origin both when the app asked (or the history or a reload, whose parties the
    // page knows) and when a document without an origin of its own did.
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
    static_cast<FilteredPage*>(page())->appLoads();
    load(address);
}

bool WebEngineView::canGoBack() const {
    return history()->canGoBack();
}

void WebEngineView::goBack() {
    static_cast<FilteredPage*>(page())->appGoesBack();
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
