#pragma once

class UserDB;

// The chat to open: what its opener sets on the chat it made by name (storyboard "Main", identifier
// "chatController") before it shows it, whether the opener is the app's reaction to a chat the session
// asks to open (for an outside request), the conversation and contact lists, the contact search or the
// shop screens. The chat screen implements it; an opener needs nothing else of that screen.
class ChatToOpen {
public:
    virtual ~ChatToOpen() = default;

    // The partner of the chat.
    virtual void setUserModel(const UserDB& user) = 0;
    // 1: opened for an outside request.
    virtual void setOpenType(int type) = 0;
};
