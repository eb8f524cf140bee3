/*
 * Makes the engine-backed web view behind the factory interface callers use.
 */
#include "webengine/WebEnginePlugin.h"

#include "webengine/WebEngineView.h"

WebView* WebEnginePlugin::createWebView(QWidget* parent) {
    return new WebEngineView(parent);
}
