#pragma once

#include "platform/store/Entity.h"

// Every field of the agent's local settings, once: X(value type, stored type, value name, the value's
// setter without "set", stored name, default). The record, its mapping, the values in memory with their
// accessors, and their loading and saving are all made from this list.
#define QW_SYSTEM_SETTING_FIELDS(X)                                                                          \
    X(quint32, qint64, voice, Voice, voice, 1)                 /* new-message sound: 0 none, 1 or 2 */       \
    X(bool, bool, shakeNoitce, ShakeNoitce, shakeNotice, true) /* vibrate on a new message */                \
    X(bool, bool, keepOnline, KeepOnline, keepOnline, true) /* stay online through push in the background */ \
    X(bool, bool, noticeNewMsgalways, NoticeNewMsgalways, noticeNewMsgalways,                                \
      false) /* alert even while also online on a PC client */                                               \
    X(bool, bool, getRemoteMsg, GetRemoteMsg, getRemoteMsg,                                                  \
      true) /* fetch the remote sessions and history */                                                      \
    X(bool, bool, orderNotice, OrderNotice, orderNotice, true)                                               \
    X(bool, bool, pelmoNotice, PelmoNotice, pelmoNotice, true)                                               \
    X(bool, bool, priceNotice, PriceNotice, priceNotice, true)                                               \
    X(bool, bool, awardNotice, AwardNotice, awardNotice, true)                                               \
    X(bool, bool, complainNotice, ComplainNotice, complainNotice, true)                                      \
    X(bool, bool, serverNotice, ServerNotice, serverNotice, true)                                            \
    X(bool, bool, otherNotice, OtherNotice, otherNotice, true)                                               \
    X(bool, bool, msgDndTimeEnable, MsgDndTimeEnable, msgDndEnable, false) /* do-not-disturb window on */    \
    X(quint32, qint64, msgDndStartTime, MsgDndStartTime, msgDndStartTime,                                    \
      0) /* window start, minutes after local midnight */                                                    \
    X(quint32, qint64, msgDndEndTime, MsgDndEndTime, msgDndEndTime,                                          \
      0) /* window end, minutes after midnight */

// The agent's local settings; one record, mirrored by SystemSetting.
class SystemSettingDB {
public:
    static constexpr const char* entityName = "SystemSettingDB";
    static const store::EntityInfo<SystemSettingDB>& info();

    store::ObjectId id = 0;
#define QW_STORED_FIELD(valueType, storedType, value, setter, stored, initial)                               \
    std::optional<storedType> stored;
    QW_SYSTEM_SETTING_FIELDS(QW_STORED_FIELD)
#undef QW_STORED_FIELD
};
