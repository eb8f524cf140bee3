#pragma once

#include "DBModel/SystemSettingDB.h"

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
#define QW_SETTING_VALUE(valueType, storedType, value, setter, stored, initial) valueType value = initial;
        QW_SYSTEM_SETTING_FIELDS(QW_SETTING_VALUE)
#undef QW_SETTING_VALUE
    };

    // The settings of that session (which outlives them); without one, stored nowhere.
    explicit SystemSetting(const Session* session);
    SystemSetting(const SystemSetting&) = delete;
    SystemSetting& operator=(const SystemSetting&) = delete;

    // A consistent copy of every value, for readers on other threads.
    Values snapshot() const;

    // Each value and its setter, by its name in Values.
#define QW_SETTING_ACCESSORS(valueType, storedType, value, setter, stored, initial)                          \
    valueType value() const;                                                                                 \
    void set##setter(valueType v);
    QW_SYSTEM_SETTING_FIELDS(QW_SETTING_ACCESSORS)
#undef QW_SETTING_ACCESSORS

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
