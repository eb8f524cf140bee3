#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "view/ChatToOpen.h"

// Stands in for the chat screen: keeps the partner it was opened with.
class RecordingChatScreen : public QWBaseController, public ChatToOpen {
public:
    void setUserModel(const UserDB& user) override { partnerKey = user.pin.value_or(QString()); }
    void setOpenType(int) override {}
    QString partnerKey;
};
