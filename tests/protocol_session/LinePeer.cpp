#include "LinePeer.h"

#include "testmain/TestSupport.h"

LinePeer::LinePeer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        client_ = server_.nextPendingConnection();
        QObject::connect(client_, &QIODevice::readyRead,
                         [this] { lines_ += buffer_.append(client_->readAll()); });
    });
}

QString LinePeer::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort());
}

void LinePeer::inject(const QByteArray& bytes) {
    testsupport::waitUntil([this] { return client_ != nullptr; });
    client_->write(bytes);
    client_->flush();
}

QByteArray LinePeer::nextLine(int timeoutMs) {
    if (!testsupport::waitUntil([this] { return !lines_.isEmpty(); }, timeoutMs)) {
        return QByteArray();
    }
    return lines_.takeFirst();
}
