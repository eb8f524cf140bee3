#pragma once

#include <QList>
#include <QPair>
#include <QString>

class UserDB;

// One colleague as the contact screens show it: a snapshot of the stored user.
struct UserItem {
    QString pin; // without application id
    QString nickname;
    qint64 groupId = 0;
    QString avatar;
    qint64 presence = 0;
    QString appId;

    static UserItem userWithUserDb(const UserDB& user);
};

// Members under their section titles ("A" to "Z", then "#"), in section order.
using ContactSections = QList<QPair<QString, QList<UserItem>>>;
