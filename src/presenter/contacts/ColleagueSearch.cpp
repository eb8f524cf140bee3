/*
 * Sends a text to the contact directory, passes on the sections of colleagues it finds, and maps
 * those results to user rows of the signed-in store. An answer travels from the service's callback
 * into results_ and out through found(). userFor() and storedUsers() stand apart from that path:
 * they look a colleague up by the key getAppPin() builds from pin and app id, and without a
 * session and its store they find nobody.
 */
#include "presenter/contacts/ColleagueSearch.h"

#include "DBModel/ShopDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/Session.h"
#include "LogicManager/SessionHelpers.h"
#include "Service/ContactListService.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"

#include <QPointer>

#include <algorithm>

ColleagueSearch::ColleagueSearch(ContactListService& service, std::shared_ptr<Session> session,
                                 QObject* parent)
    : Presenter(parent), service_(service), session_(std::move(session)) {}

void ColleagueSearch::search(const QString& text) {
    if (!session_) {
        // Signed out: there is nobody to ask.
        results_.clear();
        emit found(results_);
        return;
    }
    emit busy(QStringLiteral("搜索中"));
    QPointer<ColleagueSearch> self(this);
    service_.search(*session_, QString(), text, session_->getCurrentShop().shopID.value_or(QString()),
                    [self](const ContactSections& found, const std::optional<LogicError>& error) {
                        // Logged before self is checked, so an answer that outlives this object
                        // still leaves a line.
                        Log::info(
                            QStringLiteral("======%1 found%2")
                                .arg(found.size())
                                .arg(error ? QStringLiteral(", ") + error->localizedDescription : QString()));
                        if (!self) {
                            return;
                        }
                        // The indicator ends before found() goes out, so a slot may raise its own.
                        // The signed-out path never raises it.
                        emit self->busyEnded();
                        self->results_ = found;
                        emit self->found(found);
                    });
}

std::optional<UserDB> ColleagueSearch::userFor(const UserItem& item) {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    const std::optional<UserDB> user =
        store ? store->main().findFirst(&UserDB::pin, sessionhelpers::getAppPin(item.pin, item.appId))
              : std::nullopt;
    if (!user) {
        emit toast(QStringLiteral("用户信息获取失败"));
    }
    return user;
}

std::vector<UserDB> ColleagueSearch::storedUsers(const ContactSections& found) const {
    std::vector<UserDB> users;
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        return users;
    }
    for (const auto& section : found) {
        for (const UserItem& item : section.second) {
            if (std::optional<UserDB> user =
                    store->main().findFirst(&UserDB::pin, sessionhelpers::getAppPin(item.pin, item.appId))) {
                users.push_back(*user);
            }
        }
    }
    // Sorting by key drops the order of the sections; a user without a pin counts as an empty
    // string and comes first.
    std::sort(users.begin(), users.end(), [](const UserDB& a, const UserDB& b) {
        return a.pin.value_or(QString()) < b.pin.value_or(QString());
    });
    return users;
}
