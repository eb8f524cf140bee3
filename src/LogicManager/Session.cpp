#include "LogicManager/Session.h"

#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "LogicManager/ChatMedia.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/SessionDropCount.h"
#include "LogicManager/SessionHost.h"
#include "LogicManager/SessionStoreOpener.h"
#include "LogicManager/SystemSetting.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/SessionScope.h"
#include "platform/log/Log.h"
#include "protocol/MessageModelDispatcher.h"
#include "protocol/QwShopProtocol.h"

#include <QMutexLocker>

#include <QCoreApplication>

namespace {

SessionAnnouncer& sharedAnnouncer() {
    // Lives for the whole process. Whichever thread asks first, it belongs to the main thread.
    static auto* announcer = [] {
        auto* created = new SessionAnnouncer();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
        }
        return created;
    }();
    return *announcer;
}

// Adds the key to the set; false when it was there already.
bool insertNew(QSet<QString>& set, const QString& key) {
    const qsizetype before = set.size();
    set.insert(key);
    return set.size() != before;
}

} // namespace

std::shared_ptr<Session> Session::create(SessionHost& host) {
    // The last holder may be another thread's work; the object is deleted where it lives.
    return std::shared_ptr<Session>(new Session(host), [](Session* session) {
        if (dispatch::isMainThread()) {
            delete session;
        } else {
            dispatch::runOnMain([session] { delete session; });
        }
    });
}

Session::Session(SessionHost& host)
    : host_(host), facts_(std::make_shared<SessionFactsHolder>(*host.deviceFacts(*this))),
      settings_(std::make_unique<SystemSetting>(this)), storage_(std::make_shared<ObxManager>()),
      dropped_(std::make_shared<SessionDropCount>()) {
    // The clock the parts share for the whole process, taken once and handed to each part.
    Clock& clock = Clock::instance();
    incoming_ = std::make_unique<IncomingChat>(*this, clock);
    outgoing_ = std::make_unique<OutgoingChat>(*this, clock, *storage_);
    media_ = std::make_unique<ChatMedia>(*this, clock, *storage_);
    requests_ = std::make_unique<ChatRequests>(*this, *storage_);
    dispatcher_ = std::make_shared<MessageModelDispatcher>();
    protocol_ = QwShopProtocol::create(*dispatcher_);
    adaptor_ = std::make_shared<ProtocalAdaptor>(
        this, facts_, [this] { return host_.nextServer(*this); }, clock, *protocol_, *dispatcher_);
    storeOpener_ = std::make_unique<SessionStoreOpener>(*this);
}

namespace {

// A session's link on its way out; released in the reverse order of the members, each after those
// that refer to it.
struct Link {
    std::shared_ptr<MessageModelDispatcher> dispatcher;
    std::shared_ptr<QwShopProtocol> protocol;
    std::shared_ptr<ProtocalAdaptor> adaptor;
};

} // namespace

Session::~Session() {
    finish();
    // The link ends with the session: no heartbeat, the socket closed once the lines queued before
    // (a last "out") have left, and the pending replies dropped. Work the socket queue runs now may
    // still use it: it is released behind that work, on the main thread where its timers run.
    adaptor_->stopHeartbeat();
    protocol_->disconnect();
    // Dropped now, not when the link is released: a wait's time-out must not call its block meanwhile.
    dispatcher_->removeAll();
    auto link =
        std::make_shared<Link>(Link{std::move(dispatcher_), std::move(protocol_), std::move(adaptor_)});
    SerialQueue::socketQueue().async([link]() mutable { dispatch::runOnMain([link = std::move(link)] {}); });
}

void Session::end() {
    if (finish()) {
        emit signedOut();
    }
}

std::shared_ptr<const SessionFacts> Session::factsOf(const std::shared_ptr<Session>& session) {
    if (session) {
        return session->facts().snapshot();
    }
    static const auto none = std::make_shared<const SessionFacts>();
    return none;
}

RequestContext Session::requestContext() const {
    return RequestContext(facts_->snapshot(), scope());
}

RequestContext Session::contextOf(const std::shared_ptr<Session>& session) {
    return session ? session->requestContext() : RequestContext(factsOf(nullptr));
}

SessionAnnouncer& Session::announcer() {
    return sharedAnnouncer();
}

void Session::announceSelfStatusChanged() {
    emit sharedAnnouncer().selfStatusChanged(SessionAnnouncer::tag());
}

void Session::announceRemoteSessionsStored() {
    emit sharedAnnouncer().remoteSessionsStored(SessionAnnouncer::tag());
}

void Session::announceOrgTreeStored() {
    emit sharedAnnouncer().orgTreeStored(SessionAnnouncer::tag());
}

void Session::announcePluginsChanged() {
    emit sharedAnnouncer().pluginsChanged(SessionAnnouncer::tag());
}

std::shared_ptr<SessionScope> Session::scope() const {
    QMutexLocker lock(&mutex_);
    return scope_;
}

void Session::beginWork(const QString& pin) {
    std::shared_ptr<SessionScope> before;
    {
        QMutexLocker lock(&mutex_);
        if (ended_ || (scope_ && scope_->pin().compare(pin, Qt::CaseInsensitive) == 0)) {
            return;
        }
        before = std::exchange(scope_, std::make_shared<SessionScope>(pin));
        // The reply blocks of its link from now on are this agent's work.
        dispatcher_->bindTo(scope_);
    }
    // Another agent's work does not go on into this one's.
    if (before) {
        before->finish();
    }
}

std::shared_ptr<SessionScope> Session::signInScope() {
    QMutexLocker lock(&mutex_);
    if (!signInScope_) {
        signInScope_ = std::make_shared<SessionScope>(QString());
    }
    return signInScope_;
}

void Session::serverEndedSignIn() {
    std::shared_ptr<SessionScope> ending;
    {
        QMutexLocker lock(&mutex_);
        if (ended_) {
            return;
        }
        ending = std::exchange(signInScope_, nullptr);
    }
    // Outside the lock: an attempt that stops may ask the session what it holds.
    if (ending) {
        ending->finish();
    }
    storeOpener_->end();
}

std::shared_ptr<store::Store> Session::store() const {
    QMutexLocker lock(&mutex_);
    return store_;
}

store::Store::OpenResult Session::openStore(const QString& pin) {
    const QString path = UserStore::rootDir() + QLatin1Char('/') + UserStore::storeRelativePath(pin);
    Log::info(QStringLiteral("数据库地址:%1").arg(UserStore::storeRelativePath(pin)));
    QMutexLocker lock(&mutex_);
    if (ended_) {
        return {nullptr, QStringLiteral("the session has ended")};
    }
    if (store_ && store_->filePath() == path) {
        return {store_, QString()};
    }
    store_.reset();
    store::Store::OpenResult result = UserStore::open(pin);
    store_ = result.store;
    return result;
}

void Session::closeStore() {
    std::shared_ptr<store::Store> closing;
    {
        QMutexLocker lock(&mutex_);
        closing = std::exchange(store_, nullptr);
    }
}

void Session::prepareStore(const QString& pin, std::function<void()> then) {
    storeOpener_->open(pin, std::move(then));
}

void Session::droppedWithoutStore(const QString& kinds) {
    dropped_->add(kinds);
}

void Session::setLogined(bool value) {
    logined_ = value;
    storeOpener_->signedIn(value);
}

QString Session::shownChat() const {
    QMutexLocker lock(&mutex_);
    return shownChat_;
}

void Session::setShownChat(const QString& pin) {
    QMutexLocker lock(&mutex_);
    shownChat_ = pin;
}

bool Session::ended() const {
    QMutexLocker lock(&mutex_);
    return ended_;
}

store::ObjectId Session::agentRow() const {
    QMutexLocker lock(&mutex_);
    return agentRow_;
}

void Session::setAgentRow(store::ObjectId id) {
    QMutexLocker lock(&mutex_);
    agentRow_ = id;
}

QStringList Session::filterWords() const {
    QMutexLocker lock(&mutex_);
    return filterWords_;
}

void Session::setFilterWords(const QStringList& words) {
    QMutexLocker lock(&mutex_);
    filterWords_ = words;
}

QSet<QString> Session::downloading() const {
    QMutexLocker lock(&mutex_);
    return downloading_;
}

bool Session::addDownloading(const QString& url) {
    QMutexLocker lock(&mutex_);
    return insertNew(downloading_, url);
}

void Session::removeDownloading(const QString& url) {
    QMutexLocker lock(&mutex_);
    downloading_.remove(url);
}

void Session::clearDownloading() {
    QMutexLocker lock(&mutex_);
    downloading_.clear();
}

QSet<QString> Session::subscribed() const {
    QMutexLocker lock(&mutex_);
    return subscribed_;
}

bool Session::addSubscribed(const QString& key) {
    QMutexLocker lock(&mutex_);
    return insertNew(subscribed_, key);
}

void Session::clearSubscribed() {
    QMutexLocker lock(&mutex_);
    subscribed_.clear();
}

std::optional<QString> Session::unsavedRemark(const QString& customerKey) const {
    QMutexLocker lock(&mutex_);
    const auto it = unsavedRemarks_.constFind(customerKey);
    return it == unsavedRemarks_.cend() ? std::nullopt : std::optional<QString>(*it);
}

void Session::setUnsavedRemark(const QString& customerKey, const QString& text) {
    QMutexLocker lock(&mutex_);
    unsavedRemarks_.insert(customerKey, text);
}

void Session::dropUnsavedRemark(const QString& customerKey) {
    QMutexLocker lock(&mutex_);
    unsavedRemarks_.remove(customerKey);
}

MessageModelDispatcher& Session::dispatcher() {
    return *dispatcher_;
}

QwShopProtocol& Session::protocol() {
    return *protocol_;
}

ProtocalAdaptor& Session::adaptor() {
    return *adaptor_;
}

IncomingChat& Session::incoming() {
    return *incoming_;
}

OutgoingChat& Session::outgoing() {
    return *outgoing_;
}

ChatMedia& Session::media() {
    return *media_;
}

ChatRequests& Session::requests() {
    return *requests_;
}

bool Session::finish() {
    std::shared_ptr<SessionScope> scope;
    std::shared_ptr<SessionScope> signIn;
    std::shared_ptr<store::Store> store;
    logined_ = false;
    loginning_ = false;
    {
        QMutexLocker lock(&mutex_);
        if (ended_) {
            return false;
        }
        ended_ = true;
        scope = std::exchange(scope_, nullptr);
        // Kept, ended: an attempt tied to it later stops at once.
        if (!signInScope_) {
            signInScope_ = std::make_shared<SessionScope>(QString());
        }
        signIn = signInScope_;
        store = std::exchange(store_, nullptr);
        shownChat_.clear();
    }
    // What waited for the store goes back to the server with the session's end.
    storeOpener_->end();
    // Outside the lock: a stop may ask the session what it holds.
    signIn->finish();
    if (scope) {
        scope->finish();
    }
    return true;
}

void Session::serverEnded(int code, const std::optional<LogicError>& error, bool needLogin) {
    host_.linkEnded(*this, code, error, needLogin);
}

void Session::signOut() {
    host_.signOut(*this);
}

void Session::signInAgain() {
    host_.signInAgain(*this);
}

bool Session::canConnectNet() const {
    return host_.isReachable(*this);
}
