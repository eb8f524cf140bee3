#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTimer>

class ControlService;
class MessageServer;

// A living shop for demonstrations: the demo shop's customers write to the
// agent on duty (the last to sign in) now and then, at random intervals of a
// few seconds, mixing the kinds of message; now and then one of them comes,
// goes away or leaves, and the agents are told. What the agent sends them is
// printed, one line a message, beside what they write. An agent who signs in
// finds the shop's notices.
class DemoCustomers {
public:
    static constexpr qint64 kShortestMs = 3000;
    static constexpr qint64 kLongestMs = 9000;
    static constexpr qint64 kPresenceShortestMs = 15000;
    static constexpr qint64 kPresenceLongestMs = 40000;
    // The shop's notices reach an agent this long after he signed in.
    static constexpr int kNoticesAfterSignInMs = 1500;

    // The customers are the demo shop's; their presence starts as the demo file says. The service and
    // the server must outlive this.
    DemoCustomers(ControlService& control, MessageServer& server);

    void start();

    // The customer's presence becomes that code: presence queries answer it from now on, and every
    // signed-in agent is told at once ("broadcast").
    void setPresence(const QString& customer, int presence);
    // The line printed for a message an agent sent ("agent → customer: text"); empty for every other message.
    static QString agentLine(const QJsonObject& message);

private:
    void writeOne();
    void changeOnePresence();

    ControlService& control_;
    MessageServer& server_;
    QStringList customers_;
    QTimer timer_;
    QTimer presenceTimer_;
};
