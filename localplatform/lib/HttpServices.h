#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrlQuery>

#include <memory>

class QHttpServer;
class QTcpServer;

// The platform's HTTP back-end services on one loopback port: the report and
// log service, gateway, chat-log, account, shop-management, app, customer and
// plugin services and the login-token service, answering with a small demo
// shop. Other local services (the object storage) install their routes on the
// same server through server().
class HttpServices {
public:
    // A fault applied to every following request until cleared.
    enum class Fault {
        None,
        Slow,            // answer normally after delayMs
        HttpError,       // answer with httpStatus and a short text body
        NonJson,         // status 200, "text/html" body that is not JSON
        NoContentLength, // raw port only: a JSON reply closed by the peer, no Content-Length
        EarlyClose,      // raw port only: announces more body than it sends, then closes
    };

    // One request as the services saw it.
    struct Received {
        QString path;
        QUrlQuery query;
        QByteArray method;
        QByteArray body;
    };

    HttpServices();
    ~HttpServices();

    // Listens on the loopback address; port 0 picks a free one. Answers whether it listens.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>": the base address of every service kind.
    QString baseUrl() const;
    QHttpServer& server();

    // A second loopback port that answers every request with the raw fault
    // (NoContentLength or EarlyClose), for what QHttpServer cannot send.
    quint16 rawPort() const;
    QString rawBaseUrl() const;

    void setFault(Fault fault, int httpStatus = 500, qint64 delayMs = 0);
    void clearFault() { setFault(Fault::None); }
    // Answers the next requests of that path with this JSON object instead of the demo data.
    void setReply(const QString& path, const QJsonObject& reply);
    void clearReplies();

    // Every request received, oldest first (also those of the object storage routes).
    QList<Received> received() const;
    QList<Received> received(const QString& path) const;
    void clearReceived();

private:
    struct State;
    std::unique_ptr<State> d;
};
