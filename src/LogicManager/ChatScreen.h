#pragma once

class UserDB;

// What the protocol adaptor sets on the chat screen before it opens it for a
// chat requested from outside. The chat screen (storyboard "Main",
// identifier "chatController") implements it.
class ChatScreen {
public:
    virtual ~ChatScreen() = default;

    // The partner of the chat.
    virtual void setUserModel(const UserDB& user) = 0;
    // 1: opened for an outside request.
    virtual void setOpenType(int type) = 0;
};
