#pragma once

#include "presenter/Presenter.h"

#include <QString>

#include <memory>

class Session;
class SystemSetting;

// The do-not-disturb period of the session's settings: on or off, its start and its end, in minutes
// since local midnight. Saving keeps the period with the session's other settings in its store and
// sends it to the message server as the system setting "msg_setting"; a period the server did not take
// is told and stays set here.
class MsgDndTimeSetting : public Presenter {
    Q_OBJECT
public:
    // The period is the session's and is sent on its own link; without a session it is neither kept
    // nor sent.
    explicit MsgDndTimeSetting(std::shared_ptr<Session> session, QObject* parent = nullptr);
    ~MsgDndTimeSetting() override;

    bool enabled() const;
    quint32 start() const;
    quint32 end() const;
    void setEnabled(bool on);
    void setStart(quint32 minutes);
    void setEnd(quint32 minutes);

    // Saves the period and sends it, changed or not.
    void saveAndSend();

    // The "msg_setting" value: compact JSON {"dndTime":{"enable":..,"start":"HH:mm","end":"HH:mm"}}.
    static QString msgSettingValue(bool enable, quint32 start, quint32 end);

private:
    const std::shared_ptr<Session> session_;
    // Without a session: settings of the presenter's own, which no store keeps.
    const std::unique_ptr<SystemSetting> detached_;
    SystemSetting& setting_;
};
