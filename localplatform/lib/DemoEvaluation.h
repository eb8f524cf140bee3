#pragma once

#include <QString>

class MessageServer;

// The server's side of inviting a customer to evaluate the service: an
// invitation ("chat_invite_evaluate" with "msg", "customer" and "appId") is
// confirmed with a "chat_invite_evaluate" message of its own, carrying the
// confirmation text, the customer and the app. An invitation without a
// customer is answered with a "failure".
class DemoEvaluation {
public:
    static const QString kConfirmation;

    static void install(MessageServer& server);
};
