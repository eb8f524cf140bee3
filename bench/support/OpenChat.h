#pragma once

#include "DBModel/UserDB.h"

#include <QString>

#include <memory>

class ChatViewController;

// The chat screen as the chat benchmarks open it, in the current session's store.
namespace benchchat {

// The stored user with that key (pin); the user must be stored.
UserDB userOf(const QString& key);

// Opens the chat with the user as a navigation shows it: loaded, laid out, on screen (so that it reads what
// comes in), scrolled to its end and painted once.
std::unique_ptr<ChatViewController> openChat(const UserDB& user);

} // namespace benchchat
