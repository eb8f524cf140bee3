#pragma once

class UserDB;

// What the opener of a chat sets on the chat screen it made by name (storyboard "Main", identifier
// "chatController") before it shows it: the app's reaction to a chat the session asks to open (for an
// outside request), the conversation and contact lists, the contact search and the shop screens. The
// chat screen implements it.
class ChatScreen {
public:
    virtual ~ChatScreen() = default;

    // The partner of the chat.
    virtual void setUserModel(const UserDB& user) = 0;
    // 1: opened for an outside request.
    virtual void setOpenType(int type) = 0;
};
