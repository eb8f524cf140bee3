#pragma once

#include "HeldReplies.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <memory>

class QHttpServer;
class QuickReplyStore;

// The platform's HTTP back-end services on one loopback port: the report and
// log service, server locate, login token, gateway, chat log, account, shop
// management, app, customer and plugin services, answering from a small demo
// shop. Other local services (the object storage) install their routes on the
// same server through server(). Runs on the main thread.
class HttpServices {
public:
    // A fault applied to every following request until cleared.
    enum class Fault {
        None,
        HttpError, // answer with the given HTTP status and a short text body
        NonJson,   // status 200, a "text/html" body that is not JSON
        // Raw port only (QHttpServer cannot send these):
        Slow,            // answer after delayMs, measured by Clock
        NoContentLength, // a JSON reply without Content-Length, ended by closing the link
        EarlyClose,      // announces more body than it sends, then closes the link
        NoAnswer,        // reads the request and never answers, keeping the link open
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

    // Listens on the loopback address; port 0 picks a free one. Also opens the raw port.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>": the base address of every service kind.
    QString baseUrl() const;
    QHttpServer& server();

    // A second loopback port that serves the same services over a hand-written
    // HTTP/1.1 reply, and can delay, omit Content-Length or close early.
    quint16 rawPort() const;
    QString rawBaseUrl() const;

    void setFault(Fault fault, int httpStatus = 500, qint64 delayMs = 0);
    void clearFault() { setFault(Fault::None); }

    // How the raw port sends the body of each reply that no fault above shapes. By default whole, as it
    // is, with its length.
    struct Wire {
        // "gzip" or "deflate" (zlib's format): the body is sent compressed so, and its coding named.
        QByteArray coding = {};
        // In chunks, ended by the last chunk unless cut short.
        bool chunked = false;
        // A Content-Length: the length of the body as sent (compressed, before any cut), plus the offset.
        bool announced = true;
        qint64 lengthOffset = 0;
        // The share of the body as sent that is written before the link closes.
        int sentPercent = 100;
    };
    void setWire(const Wire& wire);
    // The body in that content coding ("gzip" or "deflate"), as the raw port sends it.
    static QByteArray encoded(const QByteArray& body, const QByteArray& coding);
    // Answers every request of that path with this body instead of the demo data.
    void setReply(const QString& path, const QByteArray& body, int status = 200,
                  const QByteArray& contentType = "application/json");
    void clearReplies();

    // Holds back the replies to requests of this path (of this "ptype" only, when
    // one is given): the next `count` of them, or all (-1) until heldReplies()
    // stops holding. The reply is made when the request comes and sent when the
    // test releases it; its label is the path and query.
    void holdReplies(const QString& path, const QString& ptype = QString(), int count = -1);
    HeldReplies& heldReplies();

    // The quick replies of the app service, per agent.
    QuickReplyStore& quickReplies();

    // The message server the locate service hands out.
    void setMessageServer(const QString& ip, quint16 port, bool tls);

    // Every request these services received, oldest first.
    QList<Received> received() const;
    QList<Received> received(const QString& path) const;
    void clearReceived();

    // The level the shop-management service answers for an account (1 main account,
    // 2 team leader, others ordinary agents: 27 and 17 among them).
    void setAccountLevel(const QString& pin, int level);
    // The SMS code last sent to that mobile number (the demo has no phone).
    QString lastSmsCode(const QString& mobile) const;
    // The login token the login-token service hands a pin; the message server checks it.
    static QString loginTokenFor(const QString& pin);

private:
    struct State;
    std::unique_ptr<State> d;
};
