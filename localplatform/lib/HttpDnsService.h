#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class HttpServices;

// The HTTP-DNS service on the local HTTP services' port: GET "/d?dn=host[,host...]"
// answers a JSON array of {"host", "ip", "ttl"} for the hosts it knows, in the
// order asked. Runs on the main thread.
class HttpDnsService {
public:
    // One query as the service saw it.
    struct Query {
        QStringList hosts;
        QByteArray hostHeader;
        QByteArray hdnsHeader;
    };

    // Installs the route on the services' server; the services must outlive it.
    explicit HttpDnsService(HttpServices& services);

    void setHost(const QString& host, const QString& ip, int ttl);
    // Answers every query with this body instead (a fault), until cleared with nullopt.
    void setRawReply(std::optional<QByteArray> body);

    QList<Query> received() const { return received_; }
    void clearReceived() { received_.clear(); }

private:
    struct Entry {
        QString ip;
        int ttl = 0;
    };
    QHash<QString, Entry> hosts_;
    std::optional<QByteArray> rawReply_;
    QList<Query> received_;
};
