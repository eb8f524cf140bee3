#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <utility>

class MessageServer;

// One customer chatting with the signed-in agent through the local message
// server: writes chat messages of every body kind, sends read receipts, serves
// the agent's session log and history items, and can withhold the server's
// "ack" of the agent's messages.
class CustomerSimulator {
public:
    CustomerSimulator(MessageServer& server, QString pin, QString app, QString agentPin);

    QString pin() const { return pin_; }
    QString app() const { return app_; }
    // The agent the customer writes to, and sends his read receipts to.
    QString agentPin() const { return agentPin_; }
    void setAgentPin(const QString& pin) { agentPin_ = pin; }

    // A "chat_message" to the agent with the body kind and its content keys.
    QJsonObject chatMessage(qint64 mid, const QString& type, const QJsonObject& content) const;
    // Example contents of each body kind.
    static QJsonObject exampleContent(const QString& type);

    // The host of the goods-item pages the customers send.
    static constexpr const char* kGoodsPageHost = "item.shop.example";

    // The kinds of message a person asks the customer to send.
    static const QStringList& kinds();
    // Where this customer's pictures and voice clips are served (SimulatorMedia).
    void setMedia(const QString& pictureUrl, const QString& voiceUrl, int voiceSeconds);
    // The body type and content of one kind: text, face (words with a face of
    // the face table), bigface (a big face alone), picture, voice, goods (a
    // goods-item address), product (words with the goods in the chat
    // information) or order (words with one of the customer's orders in the
    // chat information). Without a text each kind goes round the demo shop's
    // words, goods and the customer's orders, from the first; a text replaces
    // the kind's own words where it has any. An unknown kind answers an empty type.
    std::pair<QString, QJsonObject> body(const QString& kind, const QString& text = QString()) const;
    // Writes the message to the agent, twice when the server delivers twice.
    void write(qint64 mid, const QString& type, const QJsonObject& content);
    // The customer has read the agent's messages up to mid ("msg_read_ack"), told to the agent alone.
    void readUpTo(qint64 mid, bool withApp);
    // One history item as the history services and the session log carry it.
    QJsonObject historyItem(qint64 mid, const QString& type, const QJsonObject& content,
                            bool fromAgent) const;
    // Answers "chat_session_log" with these history items.
    void serveSessionLog(const QJsonArray& items);
    // Makes the server leave the agent's chat messages unacknowledged.
    void withholdAcks(bool withhold);
    // Makes the server deliver every message it writes twice.
    void deliverTwice(bool twice);

private:
    MessageServer& server_;
    QString pin_;
    QString app_;
    QString agentPin_;
    QString pictureUrl_;
    QString voiceUrl_;
    int voiceSeconds_ = 0;
    // How many of each kind the customer has sent, to go round the lists.
    mutable QHash<QString, int> sent_;
};
