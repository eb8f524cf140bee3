#pragma once

#include "HttpDnsService.h"
#include "HttpServices.h"
#include "MessageServer.h"
#include "ObjectStorage.h"
#include "PictureHost.h"
#include "WebPages.h"

#include <QHash>
#include <QString>

#include <memory>

namespace testsupport {

// Every service of the local platform on loopback ports, as its program
// starts them: the message server over TLS (with the demo accounts, the demo
// shop and its synchronised data), the HTTP services with the object storage,
// the picture host and the HTTP-DNS service on their port, and an endpoints
// file naming them all. Lives on the main thread.
class WholePlatform {
public:
    // The name the message server's certificate carries: the one the app checks by default.
    static const QString kServerName;
    // The demo account the screens sign in with.
    static const QString kDemoPin;
    // A demo agent that is neither main account nor team leader (level 27), known to both servers.
    static const QString kOrdinaryPin;

    WholePlatform();
    ~WholePlatform();
    WholePlatform(const WholePlatform&) = delete;
    WholePlatform& operator=(const WholePlatform&) = delete;

    // Makes the certificates and the endpoints file in the folder and starts
    // every service; answers "" or what failed.
    [[nodiscard]] QString start(const QString& folder);
    // Makes the app trust the platform's certificate authority and fetch and
    // upload pictures at its picture host; call after the settings' place is set.
    void pointAppAt() const;

    QString demoPassword() const { return passwords_.value(kDemoPin); }
    // The password of a demo account ("" for one the platform does not know).
    QString passwordOf(const QString& pin) const { return passwords_.value(pin); }

    // In this order: the storage and the picture host outlive the server their
    // routes are on, and the HTTP-DNS service goes before the services.
    MessageServer messageServer;
    ObjectStorage storage;
    PictureHost pictures;
    WebPages web;
    HttpServices services;
    std::unique_ptr<HttpDnsService> httpDns; // made by start(), on the services' port
    QString endpointsFile;
    QString authorityFile;

private:
    QHash<QString, QString> passwords_;
};

} // namespace testsupport
