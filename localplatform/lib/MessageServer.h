#pragma once

#include "HeldReplies.h"

#include "platform/net/LineSocket.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QTcpServer;
class QTcpSocket;
class MessageServer;

// One client connection of the message server. Lives on the main thread.
class MessageServerConnection : public QObject {
    Q_OBJECT
public:
    MessageServerConnection(MessageServer& server, QTcpSocket* socket);

    // The signed-in user's pin and session id; empty before a successful "auth".
    QString pin() const { return pin_; }
    QString aid() const { return aid_; }
    bool signedIn() const { return !aid_.isEmpty(); }

    // Writes the message as one line, through the server's faults.
    void send(const QJsonObject& message);
    // Answers a request: the reply carries the request's id. A reply delay or
    // omission set on the server for the request's type applies here.
    void reply(const QJsonObject& request, const QString& type, const QJsonValue& body = QJsonValue());
    void reply(const QJsonObject& request, QJsonObject message);
    // Drops the link at once.
    void close();

private:
    friend class MessageServer;
    void readLines();
    void writeRaw(const QByteArray& bytes);

    MessageServer& server_;
    QTcpSocket* socket_;
    LineBuffer buffer_;
    QString pin_;
    QString aid_;
    // The order of the sign-in among all of the server's.
    quint64 signInSerial_ = 0;
    QByteArray joined_;
    int joinedCount_ = 0;
};

// The local stand-in for the platform's message server: TCP on the loopback
// address, plain or TLS, one JSON object per line. It signs users in with
// "auth", acknowledges chat messages, answers requests with the request's id
// and pushes messages to signed-in clients. A handler per message type decides
// what a received message does; the built-in ones can be replaced and new
// types added. Faults can be injected to test the client's framing and
// failure handling. Lives on the main thread; delays are measured by Clock.
class MessageServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(MessageServerConnection&, const QJsonObject&)>;

    // The "failure" code of a refused sign-in.
    static constexpr int kWrongPasswordCode = 106;

    explicit MessageServer(QObject* parent = nullptr);
    ~MessageServer() override;

    // With a certificate chain and key (PEM files) the server speaks TLS; call before listen().
    bool setTlsCertificate(const QString& certificateFile, const QString& keyFile);
    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "127.0.0.1:<port>", as the client's login takes it.
    QString address() const;

    void addAccount(const QString& pin, const QString& password);
    // Fields added to the body of every "auth_result" from now on (the storage credentials, for one).
    void setAuthResultExtras(const QJsonObject& fields) { authResultExtras_ = fields; }
    // Sets what a received message of this type does (replacing any handler for it).
    void setHandler(const QString& type, Handler handler);
    // What a received message of this type does now (a test's handler may hand some on to the built-in one).
    Handler handler(const QString& type) const { return handlers_.value(type); }
    // Answers every request of requestType with a replyType message carrying the body.
    void answer(const QString& requestType, const QString& replyType, const QJsonValue& body = QJsonValue());

    // Sends the message to every signed-in connection.
    void push(const QJsonObject& message);
    // Sends the message to the signed-in connections of the user of this pin, and to no one else's.
    void pushTo(const QString& pin, const QJsonObject& message);
    // A chat message to the user of this pin, as the platform's server delivers
    // one: sent to his signed-in connections (never to another user's) and kept
    // until his app acknowledges it ("msg_receive_ack"); what is still kept is
    // sent again, after the "auth_result", at his next sign-in. A message written
    // while his link is down is thus not lost; the app drops the copies it
    // already has.
    void deliver(const QString& pin, const QJsonObject& message);
    // The agent on duty: of those signed in now, the one who signed in last; with none signed in, the
    // last who was. Empty before anyone has signed in.
    QString agentOnDuty() const;
    // The messages kept for the pin, unacknowledged.
    qsizetype keptFor(const QString& pin) const;
    QList<MessageServerConnection*> connections() const;
    // The messages the clients sent, in the order received: the last kMaxReceived of them, so that a
    // platform left running for days does not grow without end.
    static constexpr qsizetype kMaxReceived = 20000;
    QList<QJsonObject> received() const { return received_; }
    // Those of one type, in the order received.
    QList<QJsonObject> received(const QString& type) const;
    QStringList receivedTypes() const;
    // The server number of the last acknowledged chat message.
    qint64 lastMid() const { return lastMid_; }

    // Faults. Each line written after the call is affected.
    // Writes each line in three pieces, each flushed on its own.
    void setSplitLines(bool split) { splitLines_ = split; }
    // Holds lines back until count of them can be written in one piece (0: off).
    void setJoinLines(int count) { joinLines_ = count; }
    // Drops the link after count more lines have been written (-1: never).
    void setDropAfterLines(int count) { dropAfter_ = count; }
    // Delays (ms > 0) or omits the replies to requests of this type.
    void setReplyDelay(const QString& requestType, qint64 ms) { replyDelays_[requestType] = ms; }
    void setOmitReply(const QString& requestType, bool omit);
    // Replies kept back until the test releases them, by request type
    // (heldReplies().hold("org_new", 1) holds the next "org_new" reply).
    HeldReplies& heldReplies() { return held_; }
    // Writes every line twice.
    void setDeliverTwice(bool twice) { deliverTwice_ = twice; }
    // Refuses every sign-in with a "failure" of this code, right password or not (0: off).
    void setSignInRefusal(qint64 code) { signInRefusal_ = code; }

signals:
    void messageReceived(const QJsonObject& message);

private:
    friend class MessageServerConnection;
    void accept();
    void handle(MessageServerConnection& connection, const QJsonObject& message);
    void signIn(MessageServerConnection& connection, const QJsonObject& message);
    void acknowledge(MessageServerConnection& connection, const QJsonObject& message);
    // The app's receipt: the messages it names are no longer kept.
    void takeReceipt(MessageServerConnection& connection, const QJsonObject& receipt);
    // Sends what is kept for the connection's user (after his "auth_result").
    void redeliver(MessageServerConnection& connection);
    void write(MessageServerConnection& connection, const QByteArray& line);

    std::unique_ptr<QTcpServer> server_;
    QString certificateFile_;
    QString keyFile_;
    QHash<QString, QString> accounts_;
    QJsonObject authResultExtras_;
    QHash<QString, Handler> handlers_;
    QList<QPointer<MessageServerConnection>> connections_;
    QList<QJsonObject> received_;
    // The messages kept for one receiving pin. An acknowledgement names each message by its sender and
    // number, and finds it by them at the same cost however many are kept.
    struct Kept {
        using Key = std::pair<QString, qint64>;
        // In the order delivered, by the serial each was given.
        std::map<quint64, QJsonObject> messages;
        // The serials of each sender and number (a message may be delivered more than once).
        QMultiHash<Key, quint64> serials;
    };
    QHash<QString, Kept> kept_;
    quint64 nextKept_ = 0;
    qint64 lastMid_ = 0;
    quint64 signIns_ = 0;
    QString lastSignedIn_;

    bool splitLines_ = false;
    int joinLines_ = 0;
    int dropAfter_ = -1;
    QHash<QString, qint64> replyDelays_;
    QSet<QString> omitted_;
    HeldReplies held_;
    bool deliverTwice_ = false;
    qint64 signInRefusal_ = 0;
};
