#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

// A service of this machine that is none of the app's (the diagnostics console, say): it counts the
// connections made to it and closes each at once. For the tests that check nothing connects to it.
class CountingListener {
public:
    explicit CountingListener(const QHostAddress& address = QHostAddress::LocalHost) {
        listening_ = server_.listen(address, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                socket->close();
            }
        });
    }

    bool isListening() const { return listening_; }
    quint16 port() const { return server_.serverPort(); }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    bool listening_ = false;
    int connections_ = 0;
};

} // namespace testsupport
