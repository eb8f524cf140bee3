#pragma once

#include <QString>

#include <optional>

class UserDB;
class ViewController;

// Opens the chat screen ("Main", "chatController") for a customer from the shop screens.
class ShopChatOpener {
public:
    // The customer's row, saved by the session core (which also asks for the card and
    // subscribes to presence), under the application id the reply named, else the one
    // of the stored customer with this pin. Nothing when neither is known: a customer
    // under a colleague's application id would never receive what the agent writes.
    static std::optional<UserDB> customerRow(const QString& customerPin, const QString& replyApp);
    // Opens the customer's chat, or tells the agent that the customer cannot be written to.
    static void openCustomerChat(const QString& customerPin, const QString& replyApp);
    // Pushes the chat screen for the user on the current navigation stack.
    static void openChat(const UserDB& user);
};
