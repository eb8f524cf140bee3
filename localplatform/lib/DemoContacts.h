#pragma once

#include <QJsonArray>

class MessageServer;

// The demo shop's answers about the agent's contacts: the customer flags
// ("set_customer_starred_flag", always accepted and echoed back) and the
// customers' cards ("get_card": the demo customers' nicknames).
class DemoContacts {
public:
    static void install(MessageServer& server);

    // The cards of the users a "get_card" request names (a list of {"app", "pin"}): one for each demo
    // customer among them, none for anybody else.
    static QJsonArray cards(const QJsonArray& asked);
};
