#pragma once

#include "platform/store/Entity.h"

#include <vector>

namespace store {
class Context;
class WriteContext;
} // namespace store

class SystemMessageDB;

// One group of system notices per notice type, keyed by `goupType`.
class SystemMessageGroupDB {
public:
    static constexpr const char* entityName = "SystemMessageGroupDB";
    static const store::EntityInfo<SystemMessageGroupDB>& info();

    store::ObjectId id = 0;
    std::optional<qint64> goupType;    // notice type
    std::optional<QString> msgName;    // group title
    std::optional<QString> subMsgName; // subtitle
    std::optional<QString> icon;       // icon name
    std::optional<qint64> sortId;      // position in the notice centre
    std::optional<QDateTime> lastDate; // date of the newest notice
    std::optional<qint64> unreadNumber;
    std::optional<bool> playBeen;        // notify switch
    std::optional<bool> isInitMessage;   // created from the first notice of its type
    store::Ref<SystemMessageDB> lastMsg; // newest notice; inverse SystemMessageDB::lastOwner

    QString getGroupName() const { return msgName.value_or(QString()); }
    QString getGroupPic() const { return icon.value_or(QString()); }
    QString getTips() const { return subMsgName.value_or(QString()); }
    // The group's notices (inverse of SystemMessageDB::owerGroup).
    std::vector<SystemMessageDB> messages(const store::Context& context) const;
};
