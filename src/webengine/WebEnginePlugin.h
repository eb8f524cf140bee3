#pragma once

#include "platform/ui/WebView.h"

#include <QObject>

// The engine module's entry: WebView::create loads it with QPluginLoader.
class WebEnginePlugin : public QObject, public WebViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QwWebViewFactory_iid)
    Q_INTERFACES(WebViewFactory)
public:
    WebView* createWebView(QWidget* parent) override;
};
