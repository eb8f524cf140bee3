#include "presenter/contacts/Blacklist.h"

#include "DBModel/UserStore.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "LogicManager/SessionHelpers.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/LiveResults.h"
#include "platform/store/Store.h"
#include "protocol/ContactBodies.h"
#include "protocol/MessageModel.h"

#include <QHash>
#include <QPointer>

Blacklist::Blacklist(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

Blacklist::~Blacklist() = default;

void Blacklist::start() {
    if (!session_) {
        resetData();
        return;
    }
    if (const std::shared_ptr<store::Store> store = session_->store()) {
        try {
            resultsController_ = std::make_unique<store::LiveResults<UserDB>>(
                store, store::Fetch<UserDB>{store::key(&UserDB::isBlack) == true, {}, 0, std::nullopt});
            QPointer<Blacklist> self(this);
            resultsController_->setOnChange([self](const store::ResultChanges&) {
                dispatch::runOnMain([self] {
                    if (self) {
                        self->resetData();
                    }
                });
            });
        } catch (const std::exception& e) {
            Log::info(QStringLiteral("ex:%1").arg(QString::fromUtf8(e.what())));
            resultsController_.reset();
        }
    }
    resetData();
    const bool empty = !resultsController_ || resultsController_->objects().empty();
    if (empty) {
        emit busy(QString());
    }
    QPointer<Blacklist> self(this);
    session_->requests().GetAllBlackList([self, empty](const std::shared_ptr<MessageModel>& reply) {
        if (!self) {
            return;
        }
        if (empty) {
            emit self->busyEnded();
        }
        self->dealBlackUsers(reply);
    });
}

void Blacklist::dealBlackUsers(const std::shared_ptr<MessageModel>& reply) {
    const auto body = reply ? reply->body<AllBlackListSubMsgModel>() : nullptr;
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!body || !store) {
        sync_ = Sync::Failed;
        emit changed();
        emit toast(QStringLiteral("黑名单同步失败"));
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        QHash<QString, UserDB> stored;
        for (const UserDB& user : w.fetch<UserDB>(store::key(&UserDB::isBlack) == true)) {
            stored.insert(user.pin.value_or(QString()), user);
        }
        for (const BlacklistItem& item : body->blacklist) {
            const QString key = sessionhelpers::getAppPin(item.pin, item.app);
            if (auto it = stored.find(key); it != stored.end()) {
                if (!item.nickname.isEmpty()) {
                    it->rename(w, item.nickname);
                    w.set(*it, &UserDB::nick, it->nick);
                }
                stored.erase(it);
                continue;
            }
            UserDB user = session_->createUserWithPin(item.pin, item.nickname, 0, item.app, &w);
            w.set(user, &UserDB::isBlack, std::optional<bool>(true));
        }
        for (UserDB& left : stored) {
            w.set(left, &UserDB::isBlack, std::optional<bool>(false));
        }
    });
    sync_ = saved ? Sync::Synced : Sync::Failed;
    // Also when the store changed nothing: the list is now known.
    emit changed();
    if (!saved) {
        Log::info(QStringLiteral("error: the blacklist was not stored"));
        emit toast(QStringLiteral("黑名单同步失败"));
    }
}

void Blacklist::resetData() {
    searchIndex_ = UserSections::SearchIndex(resultsController_ ? resultsController_->objectsCopy()
                                                                : std::vector<UserDB>());
    // Positions into the list just replaced mean nothing now; the screen runs the search again.
    filterArray_.clear();
    dataArray_ = UserSections::sections(searchIndex_.users(), UserSections::NamelessBy::Pin);
    emit changed();
}

std::vector<UserDB> Blacklist::filterArray() const {
    std::vector<UserDB> found;
    for (const size_t i : filterArray_) {
        found.push_back(searchIndex_.users().at(i));
    }
    return found;
}

void Blacklist::search(const QString& text) {
    filterArray_ = searchIndex_.search(text);
}
