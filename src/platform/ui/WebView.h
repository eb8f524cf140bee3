#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

// A view that shows one web page and keeps its history, as the in-app web
// page uses it. The browser engine is large (it brings its own renderer and
// the QML libraries), and most sessions never open a page, so it lives in a
// module of its own that WebView::create loads on first use; nothing else in
// the app links it.
//
// The class is the whole contract between the app and that module: it is
// defined here inline, and the module implements it with the engine.
class WebView {
public:
    // Who took part in bringing a load about: std::nullopt for the app (its
    // own load), else the origin ("http://host:port/") of a document that
    // asked for it or of an address it came through; an empty URL for one
    // that has no origin of its own (a sandboxed frame, a data: page) or that
    // the engine does not tell.
    using Parties = QList<std::optional<QUrl>>;

    // Answers whether the engine may load the address, into the main frame or
    // into a frame inside the page. Called before the request of every load
    // of a frame, redirects included, and before the load of an address that
    // makes no request; a load refused is never requested. For a frame, the
    // parties are the document that asked (which may be a frame's, not the
    // page's). For the main frame they are everyone who took part: the
    // document that asked; each address a redirect came through; for what the
    // page starts (a link, a script, a step through the history, a reload),
    // the page shown with everyone who brought it about, and whoever brought
    // about an entry at that address. Where the engine cannot tell who asked
    // for a redirect, every document of the page (its frames too) counts. The
    // app's own load has only the app; the app's own step back has whoever
    // brought about the entry it goes to.
    std::function<bool(const QUrl& address, bool mainFrame, const Parties& parties)> shouldStartLoad;
    // A load has ended: ok is false when it failed or was stopped.
    std::function<void(bool ok)> didFinishLoad;
    // The page's title changed. Until a document's title is known (and for good when it has none) the
    // engine gives its address instead: ask the document for its own ("document.title").
    std::function<void(const QString& title)> titleChanged;

    virtual ~WebView() = default;

    // The widget to lay out; deleting the WebView deletes it.
    virtual QWidget* widget() = 0;
    virtual void loadRequest(const QUrl& address) = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    virtual bool isLoading() const = 0;
    // The address of the page shown: the last navigation that was committed,
    // empty before the first. A load that is only requested does not count.
    virtual QUrl url() const = 0;
    // Runs the script in the page; the result comes later on the main thread.
    virtual void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result) = 0;

    // A new view under parent, with the engine loaded on the first call;
    // nullptr when the module cannot be loaded (the reason is logged).
    static WebView* create(QWidget* parent);

    // The engine's start-up flags for a process of that effective user, on a
    // machine with or without a GPU, given the flags already set:
    // - the engine keeps its sandbox, offscreen too, and goes without it
    //   ("--no-sandbox") only as root, where it cannot start;
    // - without the sandbox it starts its helper processes directly
    //   ("--no-zygote"), so that none stays once no page is open;
    // - without a GPU it draws pages in software ("--disable-gpu").
    static QByteArray engineFlags(uint effectiveUid, bool gpu, const QByteArray& given);
    // Whether the machine has a GPU to draw with: a render device of the kernel.
    static bool machineHasGpu();
};

// What the engine module exports: it makes the views.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual WebView* createWebView(QWidget* parent) = 0;
};

#define QwWebViewFactory_iid "QwShopDesk.WebViewFactory/1"
Q_DECLARE_INTERFACE(WebViewFactory, QwWebViewFactory_iid)
