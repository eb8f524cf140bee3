#pragma once

#include "platform/ui/WebView.h"

#include <QWebEngineView>

// The web view over Qt WebEngine. Only the engine module holds it.
class WebEngineView : public QWebEngineView, public WebView {
    Q_OBJECT
public:
    explicit WebEngineView(QWidget* parent);
    ~WebEngineView() override;

    QWidget* widget() override { return this; }
    void loadRequest(const QUrl& address) override;
    bool canGoBack() const override;
    void goBack() override;
    bool isLoading() const override;
    QUrl url() const override;
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result) override;
};
