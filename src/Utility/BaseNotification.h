#pragma once

#include "Utility/NotificationCenter.h"
#include "platform/dispatch/Dispatch.h"

// An app-wide event is a class: its notification name is the class's name,
// so no code spells the name. Posts are delivered on the main thread; a post
// from another thread returns once every observer has run there.
template <typename Event> class BaseNotification {
public:
    static QString name() { return QString::fromLatin1(Event::className); }

    static void post() { postWithUserInfo({}); }

    static void postWithUserInfo(const QMap<QString, QString>& userInfo) {
        const Notification notification{name(), userInfo};
        dispatch::runOnMainSync([&notification] { NotificationCenter::defaultCenter().post(notification); });
    }

    static void addObserver(const void* observer, NotificationCenter::Handler selector) {
        NotificationCenter::defaultCenter().addObserver(observer, name(), std::move(selector));
    }

    static void removeObserver(const void* observer) {
        NotificationCenter::defaultCenter().removeObserver(observer, name());
    }
};

#define QW_NOTIFICATION(Event)                                                                               \
    class Event : public BaseNotification<Event> {                                                           \
    public:                                                                                                  \
        static constexpr const char* className = #Event;                                                     \
    }

// "off" = "1" when the connection is lost, "0" once logged in.
QW_NOTIFICATION(OffLineNotification);
QW_NOTIFICATION(LoginNotification);
QW_NOTIFICATION(SelfStatusChangeNoti);
QW_NOTIFICATION(SubUserNoti);
QW_NOTIFICATION(FinishGetAllOrgNoti);
QW_NOTIFICATION(ReloadPlugin);
QW_NOTIFICATION(TapWorkCenter);
QW_NOTIFICATION(ShakeNotice);
QW_NOTIFICATION(NoShakeNotice);
QW_NOTIFICATION(OPenPluginData);
