#pragma once

#include <QString>

#include <optional>

class UserDB;
class ViewController;

// Opens the chat screen ("Main", "chatController") for a customer from the shop screens.
class ShopChatOpener {
public:
    // The customer's row, found or saved by the session core (which also asks for the
    // card and subscribes to presence). A stored customer with this pin keeps its
    // application id.
    static UserDB customerRow(const QString& customerPin);
    // Pushes the chat screen for the user on the current navigation stack.
    static void openChat(const UserDB& user);
};
