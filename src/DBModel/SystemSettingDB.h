#pragma once

#include "platform/store/Entity.h"

// The agent's local settings; one record, mirrored by SystemSetting.
class SystemSettingDB {
public:
    static constexpr const char* entityName = "SystemSettingDB";
    static const store::EntityInfo<SystemSettingDB>& info();

    store::ObjectId id = 0;
    std::optional<qint64> voice; // 0 none, 1 or 2
    std::optional<bool> shakeNotice;
    std::optional<bool> keepOnline;
    std::optional<bool> noticeNewMsgalways;
    std::optional<bool> getRemoteMsg;
    std::optional<bool> orderNotice;
    std::optional<bool> pelmoNotice;
    std::optional<bool> priceNotice;
    std::optional<bool> awardNotice;
    std::optional<bool> complainNotice;
    std::optional<bool> serverNotice;
    std::optional<bool> otherNotice;
    std::optional<bool> msgDndEnable;
    std::optional<qint64> msgDndStartTime; // minutes after local midnight
    std::optional<qint64> msgDndEndTime;   // minutes after local midnight
};
