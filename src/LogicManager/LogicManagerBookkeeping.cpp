#include "LogicManager/LogicManager.h"

#include "DBModel/BookkeepingFacade.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "platform/log/Log.h"

// What the store's conversation bookkeeping asks of the session and chat logic.
namespace {

class Bookkeeping : public BookkeepingFacade {
public:
    explicit Bookkeeping(LogicManager& logic) : logic_(logic) {}

    QString currentPin() const override { return logic_.currentPin(); }
    QString currentChatPin() const override { return logic_.currentChatPin(); }
    QString getAppPin(const QString& pin, const QString& app) const override {
        return LogicManager::getAppPin(pin, app);
    }
    std::optional<UserDB> getCurrentLoginUserInContext(const store::Context& context) override {
        return logic_.getCurrentLoginUserInContext(context);
    }
    void status_subSomeBody(const QList<StatusSubItem>& items) override { logic_.status_subSomeBody(items); }
    void setManagerObjId(store::ObjectId id) override { logic_.setManagerObjId(id); }

    void readMsg(qint64 mid, const QString& sender, const QString& app) override {
        if (sender.isEmpty()) {
            return;
        }
        if (mid == 0) {
            Log::info(QStringLiteral("已读回执 msgid = 0 丢弃"));
            return;
        }
        MsgReadRecvAckItem item;
        item.sender = sender;
        item.app = app;
        item.mid = mid;
        logic_.protocal().SendMsgReadAck({item});
    }

    void playReceiveMsgBeen() override { ChatLogic::shared()->playReceiveMsgBeen(); }

    void sendMsgToUser(const QString& text, const UserDB& to, int msgType) override {
        ChatLogic::shared()->sendMsgToUser(text, to, msgType);
    }

private:
    LogicManager& logic_;
};

} // namespace

void LogicManager::installBookkeeping() {
    // Lives as long as the facade, for the whole process.
    static auto* bookkeeping = new Bookkeeping(*this);
    BookkeepingFacade::setShared(bookkeeping);
}
