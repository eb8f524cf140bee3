#pragma once

class MessageServer;

// The demo shop's answers about the agent's contacts: the customer flags
// ("set_customer_starred_flag", always accepted and echoed back).
class DemoContacts {
public:
    static void install(MessageServer& server);
};
