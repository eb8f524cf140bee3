#include "LogicManager/SystemSetting.h"
#include "LogicManager/Session.h"

#include "DBModel/SystemSettingDB.h"
#include "DBModel/UserStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"

#include <QRegularExpression>

namespace {
const QString kApnsToken = QStringLiteral("ApnsToken");
} // namespace

SystemSetting::SystemSetting(const Session* session) : session_(session) {}

SystemSetting::Values SystemSetting::snapshot() const {
    QMutexLocker lock(&mutex_);
    return values_;
}

#define QW_SETTING_ACCESSORS(valueType, storedType, value, setter, stored, initial)                          \
    valueType SystemSetting::value() const {                                                                 \
        QMutexLocker lock(&mutex_);                                                                          \
        return values_.value;                                                                                \
    }                                                                                                        \
    void SystemSetting::set##setter(valueType v) {                                                           \
        QMutexLocker lock(&mutex_);                                                                          \
        values_.value = v;                                                                                   \
    }
QW_SYSTEM_SETTING_FIELDS(QW_SETTING_ACCESSORS)
#undef QW_SETTING_ACCESSORS

void SystemSetting::loadSetting() {
    if (!dispatch::isMainThread()) {
        Log::info(QStringLiteral("SystemSetting: loadSetting called off the main thread"));
        return;
    }
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        Log::info(QStringLiteral("SystemSetting: no store open"));
        return;
    }
    std::string error;
    const auto rows = store->main().tryFetch(store::Fetch<SystemSettingDB>{{}, {}, 1, std::nullopt}, &error);
    if (!rows) {
        // The values stay as they are: saving the defaults now would overwrite the agent's settings.
        LogLevel::error(
            QStringLiteral("SystemSetting: settings not read: %1").arg(QString::fromStdString(error)));
        return;
    }
    const std::optional<SystemSettingDB> row =
        rows->empty() ? std::nullopt : std::optional<SystemSettingDB>(rows->front());
    if (!row) {
        {
            QMutexLocker lock(&mutex_);
            values_ = Values();
        }
        if (!saveSetting()) {
            LogLevel::error(QStringLiteral("SystemSetting: the first settings were not stored"));
        }
        return;
    }
    Values v;
#define QW_LOAD_FIELD(valueType, storedType, value, setter, stored, initial)                                 \
    v.value = valueType(row->stored.value_or(storedType(v.value)));
    QW_SYSTEM_SETTING_FIELDS(QW_LOAD_FIELD)
#undef QW_LOAD_FIELD
    QMutexLocker lock(&mutex_);
    values_ = v;
}

bool SystemSetting::saveSetting() {
    if (!dispatch::isMainThread()) {
        LogLevel::error(QStringLiteral("SystemSetting: saveSetting called off the main thread"));
        return false;
    }
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        LogLevel::error(QStringLiteral("SystemSetting: no store open"));
        return false;
    }
    const Values v = snapshot();
    const bool saved = store->write([&](store::WriteContext& w) {
        SystemSettingDB row = w.firstOrCreate<SystemSettingDB>();
#define QW_SAVE_FIELD(valueType, storedType, value, setter, stored, initial) row.stored = storedType(v.value);
        QW_SYSTEM_SETTING_FIELDS(QW_SAVE_FIELD)
#undef QW_SAVE_FIELD
        w.update(row);
    });
    if (!saved) {
        LogLevel::error(QStringLiteral("SystemSetting: settings not saved to the store"));
    }
    return saved;
}

QString SystemSetting::getAPNSToken() {
    return UserDefaults::standardUserDefaults().stringForKey(kApnsToken);
}

void SystemSetting::saveAPNSToken(const QString& token) {
    UserDefaults::standardUserDefaults().setString(kApnsToken, token);
}

bool SystemSetting::isMsgDndTime() const {
    const Values v = snapshot();
    if (!v.msgDndTimeEnable) {
        return false;
    }
    const QTime now = Clock::instance().now().time();
    const quint32 n = quint32(now.hour() * 60 + now.minute());
    const quint32 start = v.msgDndStartTime;
    const quint32 end = v.msgDndEndTime;
    if (start < end) {
        return start <= n && n <= end;
    }
    if (start > end) {
        return n >= start || n <= end; // the window spans midnight
    }
    return false;
}

QString SystemSetting::msgDndTimeToNSString(quint32 minutes) {
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

quint32 SystemSetting::msgDndTimeFromNSString(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto match = pattern.match(text.trimmed());
    const int hours = match.hasMatch() ? match.captured(1).toInt() : -1;
    const int minutes = match.hasMatch() ? match.captured(2).toInt() : -1;
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
        Log::info(QStringLiteral("SystemSetting: unreadable time of day \"%1\", taken as 00:00").arg(text));
        return 0;
    }
    return quint32(hours * 60 + minutes);
}

bool SystemSetting::getSystemNoticeStatus(int) const {
    return true;
}
