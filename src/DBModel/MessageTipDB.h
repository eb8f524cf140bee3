#pragma once

#include "platform/store/Entity.h"

class MessageDB;

// A tip line under a message.
class MessageTipDB {
public:
    static constexpr const char* entityName = "MessageTipDB";
    static const store::EntityInfo<MessageTipDB>& info();

    store::ObjectId id = 0;
    store::Ref<MessageDB> msgOwner; // the row; inverse MessageDB::showTip
    std::optional<QString> tipContent;
    std::optional<qint64> level; // priority; a row shows its highest tip
    std::optional<QDateTime> tipDate;
};
