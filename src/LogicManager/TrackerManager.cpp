#include "LogicManager/TrackerManager.h"

#include "LogicManager/LoginTrakerManager.h"
#include "NetManager/Endpoints.h"
#include "Utility/NSDictionary_Extend.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "request/HttpSessionRequests.h"
#include "request/RequestBase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString kServerKey = QStringLiteral("kTrackerServerV1");
const QString kListKey = QStringLiteral("kTracekerSvrListV1");
const QString kIpKey = QStringLiteral("kTrackerIP");
const QString kTtlKey = QStringLiteral("kTrackerTTL");
constexpr qint64 kRefreshMs = 1800 * 1000;

QString describe(const QList<TrackerManager::Server>& list) {
    QStringList parts;
    for (const TrackerManager::Server& s : list) {
        parts.append(QStringLiteral("%1 (%2)").arg(s.address, s.protocol));
    }
    return parts.join(QStringLiteral(", "));
}

// The entries of a locate reply, in its order: one per IP of each "tcp" element.
QList<TrackerManager::Server> serversOf(const QJsonObject& reply) {
    QList<TrackerManager::Server> list;
    for (const QJsonValue& element : getArrayElementForKey(reply, QStringLiteral("tcp"))) {
        const QJsonObject group = element.toObject();
        const QString port = getStringElementForKey(group, QStringLiteral("port"));
        const QString protocol = getStringElementForKey(group, QStringLiteral("protocol"));
        for (const QJsonValue& ip : getArrayElementForKey(group, QStringLiteral("ips"))) {
            const QString text = ip.toString().trimmed();
            if (text.isEmpty()) {
                continue;
            }
            list.append({port.isEmpty() ? text : QStringLiteral("%1:%2").arg(text, port), protocol});
        }
    }
    return list;
}

} // namespace

struct TrackerManager::State {
    mutable QMutex mutex;
    bool needRequestTracker = true;
    std::weak_ptr<TrackerManagerDelegate> delegate;
    QList<Server> pollServerList;
    QString serverAddress;
    qint64 currentIndex = -1;

    // Takes a locate reply in; false (and nothing changes) when it gives no usable list.
    bool store(const std::optional<QJsonValue>& reply);
};

bool TrackerManager::State::store(const std::optional<QJsonValue>& reply) {
    if (!reply || !reply->isObject()) {
        Log::info(QStringLiteral("请求tracker list 失败"));
        return false;
    }
    const QList<Server> list = serversOf(reply->toObject());
    if (list.isEmpty()) {
        // Keeping the previous list keeps each address's TLS choice; an
        // emptied list would send the kept primary out without TLS.
        Log::info(
            QStringLiteral("请求tracker list 失败: the reply names no server, the previous list stays"));
        return false;
    }
    QMutexLocker lock(&mutex);
    pollServerList = list;
    serverAddress = list.first().address;
    Log::info(QStringLiteral("获取到tracker list: %1").arg(describe(list)));
    QVariantList cached;
    for (const Server& s : list) {
        cached.append(QVariantMap{{kIpKey, s.address}, {kTtlKey, s.protocol}});
    }
    // The primary and the list are one record: written in one go, so that a crash never leaves one without
    // the other.
    UserDefaults::standardUserDefaults().setObjects({{kServerKey, serverAddress}, {kListKey, cached}});
    currentIndex = -1;
    return true;
}

TrackerManager& TrackerManager::sharedTrackerManager() {
    static TrackerManager manager;
    return manager;
}

TrackerManager::TrackerManager() : d(std::make_shared<State>()) {
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString server = defaults.stringForKey(kServerKey);
    QList<Server> list;
    for (const QVariant& entry : defaults.arrayForKey(kListKey)) {
        const QVariantMap map = entry.toMap();
        const QString address = map.value(kIpKey).toString();
        if (!address.isEmpty()) {
            list.append({address, map.value(kTtlKey).toString()});
        }
    }
    // Only a whole record is used: a primary that is one of the list's entries, as every fetch stores them.
    // Anything less (left by a crash while an older build wrote the record key by key, or by an emptied
    // cache) is no cache: the list is fetched again before the sign-in.
    const bool whole =
        std::any_of(list.begin(), list.end(), [&](const Server& s) { return s.address == server; });
    if (!whole) {
        if (!server.isEmpty() || !list.isEmpty()) {
            Log::info(QStringLiteral("the cached server list is incomplete: it is fetched again"));
        }
        return;
    }
    d->serverAddress = server;
    d->pollServerList = list;
    d->needRequestTracker = false;
}

TrackerManager::~TrackerManager() = default;

void TrackerManager::doRequestTracker(const SessionFacts& facts, std::function<void(bool)> completion) {
    // The locate service is asked for the user signing in.
    const QString pin = facts.username;
    const QString version = facts.version;
    std::weak_ptr<State> weak = d;
    // The device's list, fetched between sessions as well as for one: no session's end stops it.
    HttpRequestClientDomainList::requestClientDomainListWithPin(
        RequestContext(std::make_shared<const SessionFacts>(facts)), pin, version,
        [weak, completion = std::move(completion)](const std::optional<QJsonValue>& reply) {
            // The reply arrives on the main thread; reading and caching it is done on the pool.
            dispatch::runOnPool([weak, completion, reply] {
                const std::shared_ptr<State> state = weak.lock();
                const bool succeeded = state && state->store(reply);
                if (completion) {
                    completion(succeeded);
                }
            });
        });
}

void TrackerManager::requestTracker(const SessionFacts& facts) {
    std::weak_ptr<State> weak = d;
    doRequestTracker(facts, [weak](bool succeeded) {
        LoginTrakerManager& tracker = LoginTrakerManager::sharedLoginTrakerManager();
        if (tracker.trackerBeginDate().isValid()) {
            // The same clock as the start, so that the report's time is their difference.
            tracker.setTrackerEndDate(Clock::instance().now());
        }
        const std::shared_ptr<State> state = weak.lock();
        if (!state) {
            return;
        }
        std::shared_ptr<TrackerManagerDelegate> delegate;
        {
            QMutexLocker lock(&state->mutex);
            delegate = state->delegate.lock();
        }
        if (delegate) {
            delegate->trackerGetFinished(succeeded);
        }
    });
}

void TrackerManager::startRequstTrackerTask(std::shared_ptr<const SessionFacts> facts) {
    if (!facts) {
        return;
    }
    if (!dispatch::isMainThread()) {
        dispatch::runOnMain([this, facts] { startRequstTrackerTask(facts); });
        return;
    }
    stopRequstTrackerTask();
    doRequestTracker(*facts);
    trackerTimer_.start(kRefreshMs, true, [this, facts] { doRequestTracker(*facts); });
}

void TrackerManager::stopRequstTrackerTask() {
    if (!dispatch::isMainThread()) {
        dispatch::runOnMain([this] { stopRequstTrackerTask(); });
        return;
    }
    trackerTimer_.stop();
}

void TrackerManager::clearTraker() {
    QMutexLocker lock(&d->mutex);
    // Both keys in one write, as the record is stored.
    UserDefaults::standardUserDefaults().setObjects({{kServerKey, QVariant()}, {kListKey, QVariant()}});
}

std::optional<QString> TrackerManager::getServerAddr() {
    QMutexLocker lock(&d->mutex);
    std::optional<QString> result;
    if (d->currentIndex < 0) {
        if (!d->serverAddress.isEmpty()) {
            result = d->serverAddress;
        }
        d->currentIndex = 0;
    } else if (d->currentIndex < d->pollServerList.size()) {
        const QString address = d->pollServerList[d->currentIndex].address;
        if (address == Endpoints::current().placeholderHost) {
            if (!d->serverAddress.isEmpty()) {
                result = d->serverAddress;
            }
        } else {
            result = address;
        }
        ++d->currentIndex;
    }
    Log::info(QStringLiteral("connect ser:%1").arg(result.value_or(QStringLiteral("(null)"))));
    return result;
}

void TrackerManager::resetServerIndex() {
    QMutexLocker lock(&d->mutex);
    d->currentIndex = -1;
}

bool TrackerManager::useSSL(const QString& address) const {
    QMutexLocker lock(&d->mutex);
    for (const Server& s : d->pollServerList) {
        if (s.address == address) {
            return s.protocol == u"SSL";
        }
    }
    return false;
}

void TrackerManager::setDelegate(std::weak_ptr<TrackerManagerDelegate> delegate) {
    QMutexLocker lock(&d->mutex);
    d->delegate = std::move(delegate);
}

bool TrackerManager::needRequestTracker() const {
    QMutexLocker lock(&d->mutex);
    return d->needRequestTracker;
}

QList<TrackerManager::Server> TrackerManager::pollServerList() const {
    QMutexLocker lock(&d->mutex);
    return d->pollServerList;
}

QString TrackerManager::serverAddress() const {
    QMutexLocker lock(&d->mutex);
    return d->serverAddress;
}

qint64 TrackerManager::currentIndex() const {
    QMutexLocker lock(&d->mutex);
    return d->currentIndex;
}
