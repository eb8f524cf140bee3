#include "LogicManager/SessionStoreOpener.h"

#include "DBModel/DBHelper.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/MessageModelDispatcher.h"

#include <QMutexLocker>

namespace {

constexpr qint64 kRetryMs = 500;

} // namespace

SessionStoreOpener::SessionStoreOpener(Session& session) : session_(session) {}

void SessionStoreOpener::open(const QString& pin, std::function<void()> then) {
    if (session_.ended()) {
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        if (then) {
            waiting_.push_back(std::move(then));
        }
        if (trying_ && pin_ == pin) {
            return; // it goes on with the opening under way
        }
    }
    attempt(pin);
}

void SessionStoreOpener::attempt(const QString& pin) {
    const store::Store::OpenResult result = session_.openStore(pin);
    if (result.store) {
        finish(pin, true);
        return;
    }
    Log::info(QStringLiteral("store not opened: %1").arg(result.error));
    quint64 serial = 0;
    {
        QMutexLocker lock(&mutex_);
        trying_ = true;
        pin_ = pin;
        serial = ++serial_;
        // Under the lock, with what it was decided on: a sign-in that ends now drops what is held after.
        if (signedIn_) {
            session_.dispatcher().hold();
        }
    }
    // The opener lives as long as its session.
    Clock::instance().schedule(kRetryMs, [this, weak = session_.weak_from_this(), serial] {
        if (const std::shared_ptr<Session> alive = weak.lock()) {
            retry(serial);
        }
    });
}

void SessionStoreOpener::retry(quint64 serial) {
    QString pin;
    {
        QMutexLocker lock(&mutex_);
        if (!trying_ || serial != serial_) {
            return;
        }
        pin = pin_;
    }
    if (session_.ended()) {
        return;
    }
    const store::Store::OpenResult result = session_.openStore(pin);
    if (!result.store) {
        Log::info(QStringLiteral("store not opened: %1").arg(result.error));
    }
    finish(pin, result.store != nullptr);
}

void SessionStoreOpener::finish(const QString& pin, bool opened) {
    std::vector<std::function<void()>> waiting;
    bool tell = false;
    {
        QMutexLocker lock(&mutex_);
        trying_ = false;
        ++serial_;
        waiting.swap(waiting_);
        tell = !opened && !std::exchange(told_, true);
    }
    if (!opened) {
        session_.dispatcher().dropHeld();
        // Without his store the agent's chats are neither shown nor kept: he is to know, once.
        if (tell) {
            emit session_.storeNotOpened();
        }
    }
    // What depends on the store follows its opening, whoever asked, before what waited is handed over.
    prepare(pin);
    for (const std::function<void()>& then : waiting) {
        then();
    }
    const std::shared_ptr<store::Store> store = session_.store();
    if (!opened || !store) {
        session_.dispatcher().dropHeld();
        return;
    }
    // On the socket queue, so that what waited is handed over before any line read after it.
    if (session_.dispatcher().isHolding()) {
        SerialQueue::socketQueue().async([weak = session_.weak_from_this()] {
            if (const std::shared_ptr<Session> session = weak.lock()) {
                session->dispatcher().releaseHeld();
            }
        });
    }
    const bool told = !storeTold_.owner_before(store) && !store.owner_before(storeTold_);
    storeTold_ = store;
    if (!told) {
        emit session_.storeOpened();
    }
}

void SessionStoreOpener::prepare(const QString& pin) {
    session_.createPath();
    if (const std::shared_ptr<store::Store> store = session_.store()) {
        if (const std::optional<UserDB> me = DBHelper::createMeWithPin(*store, pin, session_.appPin())) {
            session_.setAgentRow(me->id);
        }
    }
    // The settings are the session's, from its store.
    SystemSetting& setting = session_.settings();
    setting.loadSetting();
    session_.getCurrentShop();
    const bool keepOnline = setting.keepOnline();
    Log::info(QStringLiteral("开启后台在线:%1").arg(keepOnline ? 1 : 0));
    session_.adaptor().sendSetPushApns(keepOnline);
}

void SessionStoreOpener::signedIn(bool value) {
    if (value) {
        // Under the lock: an opening that ends on another thread hands over or drops what is held once it
        // has seen the hold, and a hold made after it ended would keep what comes for good.
        QMutexLocker lock(&mutex_);
        signedIn_ = true;
        if (trying_) {
            session_.dispatcher().hold();
        }
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        signedIn_ = false;
    }
    // The link's sign-in has ended: what came on it goes back to the server, which sends it again after the
    // next one, whose own answers must not wait behind it.
    session_.dispatcher().dropHeld();
}

void SessionStoreOpener::end() {
    std::vector<std::function<void()>> dropped;
    {
        QMutexLocker lock(&mutex_);
        trying_ = false;
        ++serial_;
        signedIn_ = false;
        dropped.swap(waiting_);
    }
    session_.dispatcher().dropHeld();
}
