#include "MessageServer.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "protocol/CRijndael.h"

#include <QFile>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

namespace {

QString text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

QByteArray lineOf(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// What an acknowledgement names a chat message by: its sender's pin and its number.
std::pair<QString, qint64> senderAndNumber(const QString& sender, const QJsonValue& mid) {
    return {sender, mid.toInteger()};
}

} // namespace

// One connection: each received line goes to the server's handler for its
// type; lines out are written (and flushed) at once.
MessageServerConnection::MessageServerConnection(MessageServer& server, QTcpSocket* socket)
    : server_(server), socket_(socket) {
    socket_->setParent(this);
    // Each line is a whole message and leaves at once. Held back until the client acknowledges the line
    // before (Nagle's rule, against its delayed acknowledgement), lines at a high rate would reach it tens of
    // milliseconds late and in bunches.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QIODevice::readyRead, this, &MessageServerConnection::readLines);
    connect(socket_, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
}

void MessageServerConnection::readLines() {
    const QList<QByteArray> lines = buffer_.append(socket_->readAll());
    for (const QByteArray& line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject()) {
            Log::info(
                QStringLiteral("MessageServer: skipped an unreadable line of %1 bytes").arg(line.size()));
            continue;
        }
        server_.handle(*this, document.object());
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            return;
        }
    }
}

void MessageServerConnection::send(const QJsonObject& message) {
    server_.write(*this, lineOf(message));
    // Whenever the sign-in's answer goes out (at once, delayed or released), what was kept follows it.
    if (signedIn() && text(message, "type") == u"auth_result") {
        server_.redeliver(*this);
    }
}

void MessageServerConnection::reply(const QJsonObject& request, const QString& type, const QJsonValue& body) {
    QJsonObject message{{QStringLiteral("type"), type}, {QStringLiteral("ver"), QStringLiteral("4.1")}};
    if (!body.isUndefined()) {
        message.insert(QStringLiteral("body"), body);
    }
    reply(request, message);
}

void MessageServerConnection::reply(const QJsonObject& request, QJsonObject message) {
    const QString requestType = text(request, "type");
    if (server_.omitted_.contains(requestType)) {
        return;
    }
    message.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
    const auto sendLater = [self = QPointer<MessageServerConnection>(this), message] {
        if (self) {
            self->send(message);
        }
    };
    if (server_.held_.take({requestType}, requestType, sendLater)) {
        return;
    }
    const qint64 delay = server_.replyDelays_.value(requestType);
    if (delay <= 0) {
        send(message);
        return;
    }
    dispatch::runOnMainAfter(delay, sendLater);
}

void MessageServerConnection::close() {
    socket_->abort();
}

void MessageServerConnection::writeRaw(const QByteArray& bytes) {
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->write(bytes);
        socket_->flush();
    }
}

MessageServer::MessageServer(QObject* parent) : QObject(parent) {
    setHandler(QStringLiteral("auth"),
               [this](MessageServerConnection& c, const QJsonObject& m) { signIn(c, m); });
    for (const char* type : {"chat_message", "staff_message", "client_heartbeat"}) {
        setHandler(QLatin1String(type),
                   [this](MessageServerConnection& c, const QJsonObject& m) { acknowledge(c, m); });
    }
}

MessageServer::~MessageServer() {
    // A connection must not outlive the server it hands its lines to.
    for (const QPointer<MessageServerConnection>& connection : connections_) {
        delete connection.data();
    }
}

bool MessageServer::setTlsCertificate(const QString& certificateFile, const QString& keyFile) {
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile);
    QFile file(keyFile);
    if (chain.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray pem = file.readAll();
    QSslKey key(pem, QSsl::Ec);
    if (key.isNull()) {
        key = QSslKey(pem, QSsl::Rsa);
    }
    if (key.isNull()) {
        return false;
    }
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    server_ = std::move(server);
    return true;
}

bool MessageServer::listen(quint16 port) {
    if (!server_) {
        server_ = std::make_unique<QTcpServer>();
    }
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &MessageServer::accept);
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 MessageServer::port() const {
    return server_ ? server_->serverPort() : 0;
}

QString MessageServer::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void MessageServer::addAccount(const QString& pin, const QString& password) {
    accounts_.insert(pin, password);
}

void MessageServer::setHandler(const QString& type, Handler handler) {
    handlers_.insert(type, std::move(handler));
}

void MessageServer::answer(const QString& requestType, const QString& replyType, const QJsonValue& body) {
    setHandler(requestType,
               [replyType, body](MessageServerConnection& connection, const QJsonObject& message) {
                   connection.reply(message, replyType, body);
               });
}

void MessageServer::setOmitReply(const QString& requestType, bool omit) {
    if (omit) {
        omitted_.insert(requestType);
    } else {
        omitted_.remove(requestType);
    }
}

void MessageServer::push(const QJsonObject& message) {
    for (MessageServerConnection* connection : connections()) {
        if (connection->signedIn()) {
            connection->send(message);
        }
    }
}

void MessageServer::deliver(const QString& pin, const QJsonObject& message) {
    Kept& kept = kept_[pin];
    const quint64 serial = ++nextKept_;
    kept.messages.emplace(serial, message);
    kept.serials.insert(senderAndNumber(text(message.value(QStringLiteral("from")).toObject(), "pin"),
                                        message.value(QStringLiteral("mid"))),
                        serial);
    // A user who never signs in again does not make the server grow without end.
    constexpr std::size_t kMaxKept = 20000;
    if (kept.messages.size() > kMaxKept) {
        const auto oldest = kept.messages.begin();
        kept.serials.remove(
            senderAndNumber(text(oldest->second.value(QStringLiteral("from")).toObject(), "pin"),
                            oldest->second.value(QStringLiteral("mid"))),
            oldest->first);
        kept.messages.erase(oldest);
    }
    pushTo(pin, message);
}

void MessageServer::pushTo(const QString& pin, const QJsonObject& message) {
    for (MessageServerConnection* connection : connections()) {
        if (connection->signedIn() && connection->pin() == pin) {
            connection->send(message);
        }
    }
}

QString MessageServer::agentOnDuty() const {
    const MessageServerConnection* latest = nullptr;
    for (const MessageServerConnection* connection : connections()) {
        if (connection->signedIn() && (!latest || connection->signInSerial_ > latest->signInSerial_)) {
            latest = connection;
        }
    }
    return latest ? latest->pin() : lastSignedIn_;
}

qsizetype MessageServer::keptFor(const QString& pin) const {
    const auto found = kept_.constFind(pin);
    return found == kept_.constEnd() ? 0 : qsizetype(found->messages.size());
}

void MessageServer::takeReceipt(MessageServerConnection& connection, const QJsonObject& receipt) {
    const auto found = kept_.find(connection.pin());
    if (found == kept_.end()) {
        return;
    }
    for (const QJsonValue& item : receipt.value(QStringLiteral("body")).toArray()) {
        const QJsonObject acknowledged = item.toObject();
        const auto key =
            senderAndNumber(text(acknowledged, "sender"), acknowledged.value(QStringLiteral("mid")));
        for (const quint64 serial : found->serials.values(key)) {
            found->messages.erase(serial);
        }
        found->serials.remove(key);
    }
}

void MessageServer::redeliver(MessageServerConnection& connection) {
    const auto found = kept_.constFind(connection.pin());
    if (found == kept_.constEnd()) {
        return;
    }
    // A copy: a line written may end the link, and what ends it may change what is kept.
    QList<QJsonObject> messages;
    messages.reserve(qsizetype(found->messages.size()));
    for (const auto& [serial, message] : found->messages) {
        messages.append(message);
    }
    for (const QJsonObject& message : messages) {
        connection.send(message);
    }
}

QList<MessageServerConnection*> MessageServer::connections() const {
    QList<MessageServerConnection*> live;
    for (const QPointer<MessageServerConnection>& connection : connections_) {
        if (connection) {
            live.append(connection);
        }
    }
    return live;
}

QList<QJsonObject> MessageServer::received(const QString& type) const {
    QList<QJsonObject> found;
    for (const QJsonObject& message : received_) {
        if (text(message, "type") == type) {
            found.append(message);
        }
    }
    return found;
}

QStringList MessageServer::receivedTypes() const {
    QStringList types;
    for (const QJsonObject& message : received_) {
        types.append(text(message, "type"));
    }
    return types;
}

void MessageServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connections_.removeAll(nullptr);
        connections_.append(new MessageServerConnection(*this, socket));
    }
}

void MessageServer::handle(MessageServerConnection& connection, const QJsonObject& message) {
    received_.append(message);
    if (received_.size() > kMaxReceived) {
        received_.removeFirst();
    }
    if (connection.signedIn() && text(message, "type") == u"msg_receive_ack") {
        takeReceipt(connection, message);
    }
    emit messageReceived(message);
    const Handler handler = handlers_.value(text(message, "type"));
    if (handler) {
        handler(connection, message);
    }
}

// The token must be the password enciphered as the client does it.
void MessageServer::signIn(MessageServerConnection& connection, const QJsonObject& message) {
    const QJsonObject from = message.value(QStringLiteral("from")).toObject();
    const QString pin = text(from, "pin");
    const QString token = text(message.value(QStringLiteral("body")).toObject(), "token");
    const auto account = accounts_.constFind(pin);
    const bool known =
        account != accounts_.constEnd() && token == CRijndael::EncryptString2(account->toUtf8(), false);
    if (!known || signInRefusal_ != 0) {
        connection.reply(message, QStringLiteral("failure"),
                         QJsonObject{{QStringLiteral("code"), known ? signInRefusal_ : kWrongPasswordCode},
                                     {QStringLiteral("msg"), QStringLiteral("sign-in refused")},
                                     {QStringLiteral("type"), QStringLiteral("auth")}});
        return;
    }
    connection.pin_ = pin;
    connection.aid_ = QUuid::createUuid().toString(QUuid::Id128);
    connection.signInSerial_ = ++signIns_;
    lastSignedIn_ = pin;
    QJsonObject body{{QStringLiteral("code"), QStringLiteral("0")},
                     {QStringLiteral("logintime"),
                      Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
    for (auto field = authResultExtras_.constBegin(); field != authResultExtras_.constEnd(); ++field) {
        body.insert(field.key(), field.value());
    }
    QJsonObject reply{
        {QStringLiteral("type"), QStringLiteral("auth_result")},
        {QStringLiteral("ver"), QStringLiteral("4.1")},
        {QStringLiteral("aid"), connection.aid_},
        {QStringLiteral("to"),
         QJsonObject{{QStringLiteral("pin"), pin}, {QStringLiteral("app"), text(from, "app")}}},
        {QStringLiteral("body"), body},
    };
    connection.reply(message, reply);
}

// Chat messages and heartbeats get an "ack" with a new server number.
void MessageServer::acknowledge(MessageServerConnection& connection, const QJsonObject& message) {
    QJsonObject ack{
        {QStringLiteral("type"), QStringLiteral("ack")},
        {QStringLiteral("ver"), QStringLiteral("4.1")},
        {QStringLiteral("mid"), ++lastMid_},
        {QStringLiteral("datetime"), Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("type"), message.value(QStringLiteral("type"))}}},
    };
    connection.reply(message, ack);
}

void MessageServer::write(MessageServerConnection& connection, const QByteArray& line) {
    for (int copy = deliverTwice_ ? 2 : 1; copy > 0; --copy) {
        if (joinLines_ > 1) {
            connection.joined_ += line;
            if (++connection.joinedCount_ >= joinLines_) {
                connection.writeRaw(connection.joined_);
                connection.joined_.clear();
                connection.joinedCount_ = 0;
            }
        } else if (splitLines_) {
            // Three pieces, each flushed and given a moment to arrive on its own.
            const qsizetype third = qMax<qsizetype>(1, line.size() / 3);
            connection.writeRaw(line.left(third));
            QThread::msleep(2);
            connection.writeRaw(line.mid(third, third));
            QThread::msleep(2);
            connection.writeRaw(line.mid(2 * third));
        } else {
            connection.writeRaw(line);
        }
        if (dropAfter_ > 0 && --dropAfter_ == 0) {
            dropAfter_ = -1;
            connection.socket_->disconnectFromHost();
            return;
        }
    }
}
