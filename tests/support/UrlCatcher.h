#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace testsupport {

// Takes the addresses the desktop is asked to open, as a browser or a dialler would: register it with
// QDesktopServices::setUrlHandler(scheme, &catcher, "open").
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace testsupport
