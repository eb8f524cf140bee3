#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

namespace obxtest {

// Points the settings at a throw-away file before anything reads them.
void useTestDefaults();

// A loopback server that answers every request with one fixed raw reply (sent
// once the request head has arrived) and then closes, or never answers at all
// when the reply is empty. For replies QHttpServer cannot send.
class RawHttpServer : public QTcpServer {
public:
    explicit RawHttpServer(QByteArray reply);
    QString host() const;
    int accepted() const { return accepted_; }

private:
    QByteArray reply_;
    int accepted_ = 0;
    QList<QTcpSocket*> sockets_;
};

} // namespace obxtest
