/*
 * Keeps the storage tests off the real settings and the real network. The server does its work in
 * socket signals, so a test must run its event loop to be answered.
 */
#include "ObxTestSupport.h"

#include "platform/defaults/UserDefaults.h"
#include "testmain/TestSupport.h"

#include <QFile>
#include <QTcpSocket>

namespace obxtest {

void useTestDefaults() {
    // The static runs its initialiser once per process, so later calls neither delete nor switch
    // the file again.
    static const bool once = [] {
        const QString path = testsupport::artifactDir() + QStringLiteral("/obx-test-defaults.ini");
        QFile::remove(path);
        UserDefaults::setStandardPath(path);
        return true;
    }();
    (void)once;
}

RawHttpServer::RawHttpServer(QByteArray reply) : reply_(std::move(reply)) {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            ++accepted_;
            sockets_.append(socket);
            // The socket is the context object, so the handler goes when the socket does.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Answers once the head and the announced body have arrived.
                const QByteArray data = socket->peek(1 << 24);
                const qsizetype headEnd = data.indexOf("\r\n\r\n");
                if (reply_.isEmpty() || headEnd < 0) {
                    return;
                }
                qint64 length = 0;
                // Splitting at the line feed leaves a carriage return on each line, which
                // trimmed() removes. Without this header the length stays 0.
                for (const QByteArray& line : data.left(headEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:")) {
                        length = line.mid(15).trimmed().toLongLong();
                    }
                }
                // The 4 is the blank line's "\r\n\r\n".
                if (data.size() < headEnd + 4 + length) {
                    return;
                }
                socket->readAll();
                socket->write(reply_);
                socket->disconnectFromHost();
            });
        }
    });
}

QString RawHttpServer::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

} // namespace obxtest
