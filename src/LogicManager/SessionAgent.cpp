// Who a session's agent is: his pin and user key, his own row, his folders and his shop, answered from that
// session alone.
#include "LogicManager/Session.h"

#include "DBModel/UserStore.h"
#include "platform/log/Log.h"
#include "platform/store/Context.h"
#include "protocol/SessionFacts.h"

QString Session::pin() const {
    return facts_->snapshot()->pin;
}

QString Session::appPin() const {
    return facts_->snapshot()->appPin;
}

AgentView Session::agentView() const {
    const std::shared_ptr<const SessionFacts> facts = facts_->snapshot();
    AgentView agent;
    agent.pin = facts->pin;
    agent.key = facts->appPin;
    agent.id = agentRow();
    agent.shownChat = shownChat();
    return agent;
}

std::optional<UserDB> Session::me(const store::Context& context) const {
    return agentView().me(context);
}

std::optional<UserDB> Session::me() const {
    const std::shared_ptr<store::Store> owned = store();
    return owned ? me(owned->main()) : std::nullopt;
}

void Session::createPath() const {
    UserStore::createPath(pin());
}

QString Session::getPicDir() const {
    return UserStore::picDir(pin());
}

QString Session::getVoiceDir() const {
    return UserStore::voiceDir(pin());
}

QString Session::getGuidJpgFilePath() const {
    return UserStore::guidJpgFilePath(pin());
}

QString Session::getGuidWavPath() const {
    return UserStore::guidWavPath(pin());
}

ShopDB Session::getCurrentShop() {
    ShopDB shop;
    if (const auto owned = store()) {
        if (auto first = owned->main().first<ShopDB>()) {
            shop = std::move(*first);
        } else if (!owned->write([&shop](store::WriteContext& w) { shop = w.firstOrCreate<ShopDB>(); })) {
            // The session's shop replies find no row to fill; the next call tries again.
            Log::info(QStringLiteral("getCurrentShop error: the shop record was not stored"));
            shop = ShopDB();
        }
    }
    facts_->update([id = shop.shopID.value_or(QString())](SessionFacts& facts) { facts.shopId = id; });
    return shop;
}
