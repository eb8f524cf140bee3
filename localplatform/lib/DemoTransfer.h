#pragma once

#include <QJsonArray>
#include <QString>

class MessageServer;

// The demo shop's answers about handing a customer's chat over: the consult
// groups a chat can go to ("chat_get_transfer_group"), the transfer to a
// colleague or a group ("chat_transfer_partern", "chat_transfer_group", both
// answered with "chat_transfer_result") and the colleagues' presence asked for
// before a transfer ("status_sub", answered with "status").
//
// What the answers say can be changed while the server runs, so that a test
// meets an accepted transfer, a refusal with or without text, or (with the
// server's reply omission) none. Main thread only, like the server.
class DemoTransfer {
public:
    static void install(MessageServer& server);

    // The consult groups offered for every customer ("name", "id").
    static QJsonArray consultGroups();

    // From now on a transfer is answered with this code (1: transferred) and text.
    static void setTransferAnswer(int code, const QString& msg);
    // The presence a "status_sub" answer gives this colleague; colleagues
    // without one are left out of the answer. Empty until set.
    static void setPresence(const QString& pin, int presence);
    // Back to transfers accepted and no presence known.
    static void reset();
};
