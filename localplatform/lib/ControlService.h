#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CustomerSimulator;
class MessageServer;
class ObjectStorage;
class QHttpServer;
class QHttpServerRequest;
class SimulatorMedia;

// The local platform's control interface: a person (through the control
// client) or a test makes customers write to an agent, one message at a time
// or in bursts at a given rate, and switches the platform's faults. It
// listens on the loopback address; every request carries the random token
// written beside the endpoints file, and one without it is refused. The
// commands are words, as typed after "--control DIR"; usage() lists them.
// Lives on the main thread; the servers it drives must outlive it.
class ControlService : public QObject {
    Q_OBJECT
public:
    // What a command did: its answer, or why it was refused.
    struct Result {
        bool ok = false;
        QString text;
    };

    // The customers' application id, and the name of the file that tells the client where to knock.
    static constexpr const char* kCustomerApp = "im.customer";
    static constexpr const char* kControlFile = "control.json";

    ControlService(MessageServer& server, ObjectStorage& storage, const SimulatorMedia& media,
                   QString agentPin, QObject* parent = nullptr);
    ~ControlService() override;

    // Listens on 127.0.0.1 (port 0 picks a free one) with a fresh random token.
    [[nodiscard]] bool listen(quint16 port = 0);
    quint16 port() const;
    QString token() const { return token_; }
    // Writes control.json (port and token, readable only by its owner) into the folder.
    [[nodiscard]] bool writeControlFile(const QString& folder) const;

    // Runs one command, as the control route does after checking the token.
    Result run(const QStringList& words);
    static QString usage();

    // One message of a kind from a customer to the agent on duty (the agent named at construction
    // until one has signed in), under a server number of its own; answers that number, or 0 for an
    // unknown kind.
    qint64 send(const QString& customer, const QString& kind, const QString& text = QString());
    // The agent the customers write to now.
    QString agent() const;

signals:
    // A customer's message went out to the agent.
    void sent(const QString& customer, const QString& kind, qint64 mid);

private:
    Result sendCommand(const QStringList& args);
    Result burstCommand(const QStringList& args);
    Result switchCommand(const QStringList& args, void (ControlService::*apply)(bool), const char* what);
    Result refuseSignIn(const QStringList& args);
    Result storageCommand(const QStringList& args);
    void setDeliverTwice(bool on);
    void setWithholdAcks(bool on);
    CustomerSimulator& customer(const QString& pin);
    bool tokenMatches(const QHttpServerRequest& request) const;

    MessageServer& server_;
    ObjectStorage& storage_;
    const SimulatorMedia& media_;
    const QString agentPin_;
    QString token_;
    std::unique_ptr<QHttpServer> http_;
    quint16 port_ = 0;
    QHash<QString, std::shared_ptr<CustomerSimulator>> customers_;
    qint64 nextMid_;
};
