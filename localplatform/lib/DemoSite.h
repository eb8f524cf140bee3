#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QHttpServer;

// The demo shop's own web side on the services' port: the pictures of its
// goods and its plugins' icons ("/img/<name>", drawn at start), the pages of
// its web plugins ("/demo/notice.html", "/demo/goods.html") and the
// platform's real-name verification page ("/app/identify"). The site must
// outlive the server it is installed on; main thread only.
class DemoSite {
public:
    DemoSite();

    void install(QHttpServer& server);

    // The picture served under that name ("100001.jpg", "plugin_order.png", ...); empty when there is none.
    QByteArray picture(const QString& name) const { return pictures_.value(name); }
    // The names of every picture the site serves.
    QList<QString> pictureNames() const { return pictures_.keys(); }

private:
    QHash<QString, QByteArray> pictures_;
};
