#pragma once

#include <QMutex>
#include <QString>

class Session;

// One session's notification and do-not-disturb settings in memory: loaded from
// the single settings record of that session's store at its sign-in and saved
// back into it. Each session holds its own (Session::settings()); one made
// without a session keeps the defaults and saves nowhere. Values are written on
// the main thread and may be read from any thread.
class SystemSetting {
public:
    struct Values {
        quint32 voice = 1;               // new-message sound: 0 none, 1 or 2
        bool shakeNoitce = true;         // vibrate on a new message
        bool keepOnline = true;          // stay online through push in the background
        bool noticeNewMsgalways = false; // alert even while also online on a PC client
        bool getRemoteMsg = true;        // fetch the remote session list and history
        bool orderNotice = true;
        bool pelmoNotice = true;
        bool priceNotice = true;
        bool awardNotice = true;
        bool complainNotice = true;
        bool serverNotice = true;
        bool otherNotice = true;
        bool msgDndTimeEnable = false; // do-not-disturb window on
        quint32 msgDndStartTime = 0;   // window start, minutes after local midnight
        quint32 msgDndEndTime = 0;     // window end, minutes after local midnight
    };

    // The settings of that session (which outlives them); without one, stored nowhere.
    explicit SystemSetting(const Session* session);
    SystemSetting(const SystemSetting&) = delete;
    SystemSetting& operator=(const SystemSetting&) = delete;

    // A consistent copy of every value, for readers on other threads.
    Values snapshot() const;

    quint32 voice() const;
    void setVoice(quint32 value);
    bool shakeNoitce() const;
    void setShakeNoitce(bool value);
    bool keepOnline() const;
    void setKeepOnline(bool value);
    bool noticeNewMsgalways() const;
    void setNoticeNewMsgalways(bool value);
    bool getRemoteMsg() const;
    void setGetRemoteMsg(bool value);
    bool orderNotice() const;
    void setOrderNotice(bool value);
    bool pelmoNotice() const;
    void setPelmoNotice(bool value);
    bool priceNotice() const;
    void setPriceNotice(bool value);
    bool awardNotice() const;
    void setAwardNotice(bool value);
    bool complainNotice() const;
    void setComplainNotice(bool value);
    bool serverNotice() const;
    void setServerNotice(bool value);
    bool otherNotice() const;
    void setOtherNotice(bool value);
    bool msgDndTimeEnable() const;
    void setMsgDndTimeEnable(bool value);
    quint32 msgDndStartTime() const;
    void setMsgDndStartTime(quint32 value);
    quint32 msgDndEndTime() const;
    void setMsgDndEndTime(quint32 value);

    // Main thread only: copies the record of the session's store into the values;
    // without a record, sets the defaults and saves them.
    void loadSetting();
    // Main thread only: copies the values into the record of the session's store (created when
    // missing) and saves it; false without a store or when the save failed.
    [[nodiscard]] bool saveSetting();

    static QString getAPNSToken();
    static void saveAPNSToken(const QString& token);

    // The window is on and the current local time lies in it.
    bool isMsgDndTime() const;
    // "HH:mm" of minutes after midnight.
    static QString msgDndTimeToNSString(quint32 minutes);
    // Minutes after midnight of an "HH:mm" text; the empty text is 0, a malformed one is logged and 0.
    static quint32 msgDndTimeFromNSString(const QString& text);
    bool getSystemNoticeStatus(int type) const;

private:
    const Session* const session_;
    mutable QMutex mutex_;
    Values values_;
};
