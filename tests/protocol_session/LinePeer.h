#pragma once

#include "platform/net/LineSocket.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class QwShopProtocol;

// A scripted far end for one client connection over loopback: the test writes
// raw bytes to the client and reads the exact lines the client sent.
class LinePeer {
public:
    LinePeer();
    QString address() const;
    bool hasClient() const { return client_ != nullptr; }
    // Whether the client's connection has ended (after every line it sent was read).
    bool clientEnded() const {
        return client_ != nullptr && client_->state() == QAbstractSocket::UnconnectedState;
    }
    // Writes the bytes to the client as they are.
    void inject(const QByteArray& bytes);
    // Waits for the next line the client sends (without its line feed); empty when none came.
    QByteArray nextLine(int timeoutMs = 5000);
    QList<QByteArray> pendingLines() const { return lines_; }
    // Signs the link in here as `agent`: the auth line comes and the answer, addressed to
    // `answeredPin`, opens the session "S-1". False when either does not happen.
    bool signIn(QwShopProtocol& link, const QString& agent, const QString& answeredPin);

private:
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    LineBuffer buffer_;
    QList<QByteArray> lines_;
};
