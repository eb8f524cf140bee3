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

quint32 SystemSetting::voice() const {
    QMutexLocker lock(&mutex_);
    return values_.voice;
}

void SystemSetting::setVoice(quint32 value) {
    QMutexLocker lock(&mutex_);
    values_.voice = value;
}

bool SystemSetting::shakeNoitce() const {
    QMutexLocker lock(&mutex_);
    return values_.shakeNoitce;
}

void SystemSetting::setShakeNoitce(bool value) {
    QMutexLocker lock(&mutex_);
    values_.shakeNoitce = value;
}

bool SystemSetting::keepOnline() const {
    QMutexLocker lock(&mutex_);
    return values_.keepOnline;
}

void SystemSetting::setKeepOnline(bool value) {
    QMutexLocker lock(&mutex_);
    values_.keepOnline = value;
}

bool SystemSetting::noticeNewMsgalways() const {
    QMutexLocker lock(&mutex_);
    return values_.noticeNewMsgalways;
}

void SystemSetting::setNoticeNewMsgalways(bool value) {
    QMutexLocker lock(&mutex_);
    values_.noticeNewMsgalways = value;
}

bool SystemSetting::getRemoteMsg() const {
    QMutexLocker lock(&mutex_);
    return values_.getRemoteMsg;
}

void SystemSetting::setGetRemoteMsg(bool value) {
    QMutexLocker lock(&mutex_);
    values_.getRemoteMsg = value;
}

bool SystemSetting::orderNotice() const {
    QMutexLocker lock(&mutex_);
    return values_.orderNotice;
}

void SystemSetting::setOrderNotice(bool value) {
    QMutexLocker lock(&mutex_);
    values_.orderNotice = value;
}

bool SystemSetting::pelmoNotice() const {
    QMutexLocker lock(&mutex_);
    return values_.pelmoNotice;
}

void SystemSetting::setPelmoNotice(bool value) {
    QMutexLocker lock(&mutex_);
    values_.pelmoNotice = value;
}

bool SystemSetting::priceNotice() const {
    QMutexLocker lock(&mutex_);
    return values_.priceNotice;
}

void SystemSetting::setPriceNotice(bool value) {
    QMutexLocker lock(&mutex_);
    values_.priceNotice = value;
}

bool SystemSetting::awardNotice() const {
    QMutexLocker lock(&mutex_);
    return values_.awardNotice;
}

void SystemSetting::setAwardNotice(bool value) {
    QMutexLocker lock(&mutex_);
    values_.awardNotice = value;
}

bool SystemSetting::complainNotice() const {
    QMutexLocker lock(&mutex_);
    return values_.complainNotice;
}

void SystemSetting::setComplainNotice(bool value) {
    QMutexLocker lock(&mutex_);
    values_.complainNotice = value;
}

bool SystemSetting::serverNotice() const {
    QMutexLocker lock(&mutex_);
    return values_.serverNotice;
}

void SystemSetting::setServerNotice(bool value) {
    QMutexLocker lock(&mutex_);
    values_.serverNotice = value;
}

bool SystemSetting::otherNotice() const {
    QMutexLocker lock(&mutex_);
    return values_.otherNotice;
}

void SystemSetting::setOtherNotice(bool value) {
    QMutexLocker lock(&mutex_);
    values_.otherNotice = value;
}

bool SystemSetting::msgDndTimeEnable() const {
    QMutexLocker lock(&mutex_);
    return values_.msgDndTimeEnable;
}

void SystemSetting::setMsgDndTimeEnable(bool value) {
    QMutexLocker lock(&mutex_);
    values_.msgDndTimeEnable = value;
}

quint32 SystemSetting::msgDndStartTime() const {
    QMutexLocker lock(&mutex_);
    return values_.msgDndStartTime;
}

void SystemSetting::setMsgDndStartTime(quint32 value) {
    QMutexLocker lock(&mutex_);
    values_.msgDndStartTime = value;
}

quint32 SystemSetting::msgDndEndTime() const {
    QMutexLocker lock(&mutex_);
    return values_.msgDndEndTime;
}

void SystemSetting::setMsgDndEndTime(quint32 value) {
    QMutexLocker lock(&mutex_);
    values_.msgDndEndTime = value;
}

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
    v.voice = quint32(row->voice.value_or(v.voice));
    v.shakeNoitce = row->shakeNotice.value_or(v.shakeNoitce);
    v.keepOnline = row->keepOnline.value_or(v.keepOnline);
    v.noticeNewMsgalways = row->noticeNewMsgalways.value_or(v.noticeNewMsgalways);
    v.getRemoteMsg = row->getRemoteMsg.value_or(v.getRemoteMsg);
    v.orderNotice = row->orderNotice.value_or(v.orderNotice);
    v.pelmoNotice = row->pelmoNotice.value_or(v.pelmoNotice);
    v.priceNotice = row->priceNotice.value_or(v.priceNotice);
    v.awardNotice = row->awardNotice.value_or(v.awardNotice);
    v.complainNotice = row->complainNotice.value_or(v.complainNotice);
    v.serverNotice = row->serverNotice.value_or(v.serverNotice);
    v.otherNotice = row->otherNotice.value_or(v.otherNotice);
    v.msgDndTimeEnable = row->msgDndEnable.value_or(v.msgDndTimeEnable);
    v.msgDndStartTime = quint32(row->msgDndStartTime.value_or(v.msgDndStartTime));
    v.msgDndEndTime = quint32(row->msgDndEndTime.value_or(v.msgDndEndTime));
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
        row.voice = qint64(v.voice);
        row.shakeNotice = v.shakeNoitce;
        row.keepOnline = v.keepOnline;
        row.noticeNewMsgalways = v.noticeNewMsgalways;
        row.getRemoteMsg = v.getRemoteMsg;
        row.orderNotice = v.orderNotice;
        row.pelmoNotice = v.pelmoNotice;
        row.priceNotice = v.priceNotice;
        row.awardNotice = v.awardNotice;
        row.complainNotice = v.complainNotice;
        row.serverNotice = v.serverNotice;
        row.otherNotice = v.otherNotice;
        row.msgDndEnable = v.msgDndTimeEnable;
        row.msgDndStartTime = qint64(v.msgDndStartTime);
        row.msgDndEndTime = qint64(v.msgDndEndTime);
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
