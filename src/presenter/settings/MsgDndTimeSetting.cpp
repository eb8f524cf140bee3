/*
 * Reads and changes the do-not-disturb period directly in the settings it refers to, with no draft
 * copy, then stores and sends it on request. The setters only change the values; saveAndSend()
 * must follow to save them and pass them to the server. The server's answer arrives later and
 * leads to a toast only on failure.
 */
#include "presenter/settings/MsgDndTimeSetting.h"

#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "platform/log/Log.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionBodies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

// setting_ is bound to the session's settings or to detached_, so both owners must be declared
// before it; session_ keeps the former alive.
MsgDndTimeSetting::MsgDndTimeSetting(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)),
      detached_(session_ ? nullptr : std::make_unique<SystemSetting>(nullptr)),
      setting_(session_ ? session_->settings() : *detached_) {}

// Defined here because the header only forward-declares SystemSetting, and unique_ptr needs the
// full type to delete it.
MsgDndTimeSetting::~MsgDndTimeSetting() = default;

bool MsgDndTimeSetting::enabled() const {
    return setting_.msgDndTimeEnable();
}

quint32 MsgDndTimeSetting::start() const {
    return setting_.msgDndStartTime();
}

quint32 MsgDndTimeSetting::end() const {
    return setting_.msgDndEndTime();
}

void MsgDndTimeSetting::setEnabled(bool on) {
    setting_.setMsgDndTimeEnable(on);
}

void MsgDndTimeSetting::setStart(quint32 minutes) {
    setting_.setMsgDndStartTime(minutes);
}

void MsgDndTimeSetting::setEnd(quint32 minutes) {
    setting_.setMsgDndEndTime(minutes);
}

QString MsgDndTimeSetting::msgSettingValue(bool enable, quint32 start, quint32 end) {
    // For true, 1320 and 480 the result is
    // {"dndTime":{"enable":true,"end":"08:00","start":"22:00"}}; QJsonObject sorts its keys, so
    // end comes before start.
    const QJsonObject dnd{{QStringLiteral("enable"), enable},
                          {QStringLiteral("start"), SystemSetting::msgDndTimeToNSString(start)},
                          {QStringLiteral("end"), SystemSetting::msgDndTimeToNSString(end)}};
    QString text = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("dndTime"), dnd}}).toJson(QJsonDocument::Compact));
    text.remove(u'\n');
    text.remove(u' ');
    return text;
}

void MsgDndTimeSetting::saveAndSend() {
    // A change the store did not keep is lost once the screen goes: the agent is told.
    if (!setting_.saveSetting()) {
        // There is no return: the period still goes to the server, and a second toast may follow
        // if that fails too.
        emit toast(QStringLiteral("保存失败"));
    }
    const QString value = msgSettingValue(enabled(), start(), end());
    // val is the JSON as a string, not a nested object.
    const QJsonArray list{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("msg_setting")}, {QStringLiteral("val"), value}}};
    if (!session_ || session_->ended()) {
        Log::info(QStringLiteral("error: the do-not-disturb period was not sent: signed out"));
        emit toast(QStringLiteral("消息免打扰时段保存失败，请稍后重试"));
        return;
    }
    // The period goes through the session's own link, and its answer is that session's.
    const AnswerToken token = awaitAnswer(session_->scope());
    QPointer<MsgDndTimeSetting> self(this);
    session_->protocol().sendSetSysSetting(list, [self, token](const std::shared_ptr<MessageModel>& reply) {
        // An answer that comes after the sign-out is no one's.
        if (self && !self->answerCame(token)) {
            return;
        }
        // No reply at all, or one with a body other than an acknowledgement, counts as not taken.
        const bool taken = reply && reply->body<ACKSubModel>();
        if (!taken) {
            Log::info(QStringLiteral("error: the do-not-disturb period was not saved on the server"));
        }
        // With the presenter gone, the failure is only logged.
        if (self && !taken) {
            emit self->toast(QStringLiteral("消息免打扰时段保存失败，请稍后重试"));
        }
    });
}
