/*
 * Plays the server for a client under test: the socket signals cut arriving bytes into lines and
 * queue them, and nextLine takes them from the front. signIn uses both directions for a whole
 * login exchange.
 */
#include "LinePeer.h"

#include "protocol/QwShopProtocol.h"
#include "protocol/SessionFacts.h"
#include "testmain/TestSupport.h"

#include <memory>

LinePeer::LinePeer() {
    // Port 0 lets the system pick a free port, which address() then reports.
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
    // Hands the bytes to the system now, without waiting for the event loop.
    client_->flush();
}

QByteArray LinePeer::nextLine(int timeoutMs) {
    if (!testsupport::waitUntil([this] { return !lines_.isEmpty(); }, timeoutMs)) {
        return QByteArray();
    }
    return lines_.takeFirst();
}

bool LinePeer::signIn(QwShopProtocol& link, const QString& agent, const QString& answeredPin) {
    SessionFacts facts;
    facts.username = agent;
    facts.password = QStringLiteral("pw-123");
    facts.presence = QStringLiteral("1");
    facts.uuid = QStringLiteral("device-1");
    facts.authClientType = QStringLiteral("mvk_ios");
    link.login(address(), false, std::make_shared<const SessionFacts>(std::move(facts)));
    if (!nextLine().contains(R"("type":"auth")")) {
        return false;
    }
    // The line feed needs an ordinary literal, since a raw one would send a backslash and an "n".
    // The id is fixed, not copied from the auth line.
    inject(QStringLiteral(R"({"aid":"S-1","id":"ID-1","type":"auth_result","to":{"pin":"%1"}})"
                          "\n")
               .arg(answeredPin)
               .toUtf8());
    return testsupport::waitUntil([&] { return link.aid() == QStringLiteral("S-1"); });
}
