// The automatic replies' document in the object storage: fetched after each
// sign-in, uploaded when the agent saves his replies.
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/Class/RequestHelper.h"
#include "ExternalLib/Obx/Class/ToolKits.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "LogicManager/AutoReplyXmlParser.h"
#include "LogicManager/AutoReplyXmlWriter.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/LogicManager.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"

namespace {
// A year: the link is made afresh at every sign-in anyway.
constexpr double kLinkSeconds = 31536000.0;
constexpr int kFileKind = 1;
// A second download under a running one's tag joins it, so the tag names the agent: another
// agent's download must never answer for his.
QString downloadTag(const QString& pin) {
    return QStringLiteral("autoRply-%1").arg(pin.toLower());
}
} // namespace

QString ChatLogic::replyDocumentName(const QString& pin) {
    return QStringLiteral("QW_SHOP_AUTOREPLY_%1.xml").arg(pin.toLower());
}

void ChatLogic::receiveReplyMsg() {
    ObxManager& storage = ObxManager::sharedObxManager();
    const QString pin = LogicManager::sharedLogicManager().currentPin();
    const std::shared_ptr<const NSObxModel> model = storage.obxModel();
    // Without a record the storage client refuses the download itself and says so.
    const QString link =
        model ? RequestHelper::createOutLink(*model, replyDocumentName(pin), kLinkSeconds, kFileKind)
              : QString();
    // The storage client reports on the main thread, where the store is written.
    storage.startDownLoad(link, kFileKind, downloadTag(pin), QSizeF(0, 0), 0,
                          [pin](bool success, const QVariant& result, bool failed, bool, int code) {
                              if (failed) {
                                  Log::info(QStringLiteral("下载自动回复失败 (%1)").arg(code));
                                  return;
                              }
                              if (!success) {
                                  return; // progress
                              }
                              LogicManager& logic = LogicManager::sharedLogicManager();
                              const std::shared_ptr<store::Store> store = UserStore::current();
                              // Signed out, or signed in as someone else, since the download started: not
                              // this store's replies.
                              if (!logic.isLogined() || !store ||
                                  logic.currentPin().toLower() != pin.toLower()) {
                                  Log::info(QStringLiteral("自动回复到达时已退出登录,丢弃"));
                                  return;
                              }
                              if (!AutoReplyXmlParser::parse(*store, result.toByteArray())) {
                                  Log::info(QStringLiteral("自动回复文档未能完整读取"));
                              }
                          });
}

void ChatLogic::uploadReplyMsg(std::function<void(bool uploaded)> done) {
    const std::shared_ptr<store::Store> store = UserStore::current();
    if (!store) {
        Log::info(QStringLiteral("上传自动回复失败:未登录"));
        done(false);
        return;
    }
    const QString name = replyDocumentName(LogicManager::sharedLogicManager().currentPin());
    ObxManager::sharedObxManager().startUpLoad(
        name, kFileKind, AutoReplyXmlWriter::writeInData(store->main()), ToolKits::guid(), 0,
        [done](bool success, const QVariant&, bool failed, bool, int) {
            if (failed) {
                Log::info(QStringLiteral("上传自动回复失败"));
                done(false);
            } else if (success) {
                done(true);
            }
        });
}
