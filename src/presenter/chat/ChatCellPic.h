#pragma once

#include "platform/store/Entity.h"

#include <QImage>
#include <QString>

// One entry of a chat's picture list: the picture (in memory, or by address
// while it is not downloaded) and the message it belongs to.
struct ChatCellPic {
    QImage image;
    QString url;
    qint64 mid = 0;                 // the message's server number
    store::ObjectId messageRow = 0; // the message's row in the store
};
