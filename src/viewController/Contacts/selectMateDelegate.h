#pragma once

#include <QtGlobal>

class UserDB;

// How the transfer-target picker hands the agent's choice back to the chat
// screen that opened it. Called on the main thread; the picker leaves the
// navigation stack right after.
class selectMateDelegate {
public:
    virtual ~selectMateDelegate() = default;

    // A colleague was chosen.
    virtual void selectUser(const UserDB& user) = 0;
    // A consult group was chosen: its id.
    virtual void selectGroup(qint64 groupId) = 0;
};
