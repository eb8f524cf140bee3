/*
 * Decides how a new message makes itself heard: quiet hours are checked first on the calling
 * thread, then the rest runs through the main thread, where settings and the user's PC state
 * select sound, vibration or silence.
 */
#include "LogicManager/ChatLogic.h"

#include "DBModel/UserDB.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/SystemSetting.h"
#include "Utility/QwShopUtility.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"

void ChatLogic::playReceiveMsgBeen() {
    if (SystemSetting::sharedSystemSetting().isMsgDndTime()) {
        Log::info(QStringLiteral("DND no play been"));
        return;
    }
    dispatch::runOnMain([] {
        // The settings may change on the main thread meanwhile: read one consistent copy.
        const SystemSetting::Values settings = SystemSetting::sharedSystemSetting().snapshot();
        // Without a signed-in user the state counts as 0, so the alert is not held back.
        const auto me = LogicManager::sharedLogicManager().getCurrentLoginUser();
        const qint64 pcOnline = me ? me->pcOnline.value_or(0) : 0;
        Log::info(QStringLiteral("播放声音设置: 肯定播放:%1   在线状态:%2 振动:%3")
                      .arg(int(settings.noticeNewMsgalways))
                      .arg(pcOnline)
                      .arg(int(settings.shakeNoitce)));
        // Unless alerts are set to sound always, a nonzero pcOnline silences this device.
        if (!settings.noticeNewMsgalways && pcOnline != 0) {
            return;
        }
        const QString name = QStringLiteral("msg");
        const QString type = QStringLiteral("wav");
        // With shakeNoitce on, voice 2 gives playAlert and playShark, voice 1 playAlert alone, and
        // other values playShark alone.
        if (settings.voice == 1 || settings.voice == 2) {
            if (settings.shakeNoitce) {
                QwShopUtility::playAlert(name, type);
                if (settings.voice == 2) {
                    QwShopUtility::playShark();
                }
            } else {
                QwShopUtility::playSound(name, type);
            }
        } else if (settings.shakeNoitce) {
            QwShopUtility::playShark();
        }
    });
}
