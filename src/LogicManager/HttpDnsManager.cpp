/*
 * Turns host names into IP addresses by asking an HTTP DNS server, and caches the answers in
 * memory and in a JSON file. A lookup first tries the cache; a missing or ageing entry leads to a
 * request, and a usable reply goes to the caller, into the cache and then to disk. When no usable
 * answer comes, the caller gets the host name back and can go on with it. The cache, the test flag
 * and the device facts share one mutex, while file writes run on a pool under a second one.
 */
#include "LogicManager/HttpDnsManager.h"

#include "NetManager/Endpoints.h"
#include "Utility/NSDictionary_Extend.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/store/PrivateFiles.h"
#include "request/RequestBase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// The first three keys are read from the server's answer; "date" is added when an answer is
// cached.
const QString kHost = QStringLiteral("host");
const QString kIp = QStringLiteral("ip");
const QString kTtl = QStringLiteral("ttl");
const QString kDate = QStringLiteral("date");

// Bounds each request, as a caller of queryHost may be waiting for its block.
constexpr qint64 kTimeoutMs = 1000;

} // namespace

// Held through a shared_ptr so that a pending file write can tell whether the manager still
// exists.
struct HttpDnsManager::State {
    // Guards isTest, hostIp and deviceFacts. filePath needs no lock: it is set in the constructor
    // and only read afterwards.
    mutable QMutex mutex;
    bool isTest = false;
    QJsonObject hostIp; // host -> answer object with its "date" (ms since the epoch)
    QString filePath;
    std::shared_ptr<const SessionFacts> deviceFacts = std::make_shared<const SessionFacts>();
    // Keeps the file writes in order: each writes the cache as it is when it runs.
    QMutex fileMutex;
};

HttpDnsManager& HttpDnsManager::sharedHttpDnsManager() {
    static HttpDnsManager manager;
    return manager;
}

// The content is JSON, despite the suffix.
QString HttpDnsManager::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/Preference/httpdns.plist");
}

// A file that can't be opened leaves the cache empty without a log line. Entries are loaded
// whatever their age, as getIpByHost checks that on each lookup.
HttpDnsManager::HttpDnsManager(const QString& filePath)
    : d(std::make_shared<State>()), clock_(Clock::instance()) {
    d->filePath = filePath;
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (document.isObject()) {
            d->hostIp = document.object();
        } else {
            Log::info(QStringLiteral("httpdns: unreadable cache %1, starting empty").arg(filePath));
        }
    }
}

HttpDnsManager::~HttpDnsManager() = default;

// In test mode or on a cache hit the block runs before this returns; otherwise it runs with the
// reply. The lock is released first, so the block may call the manager again.
void HttpDnsManager::queryHost(const QString& host, IpBlock ipBlock) {
    bool isTest;
    {
        QMutexLocker lock(&d->mutex);
        isTest = d->isTest;
    }
    if (isTest) {
        ipBlock(host);
        return;
    }
    if (const std::optional<QString> ip = getIpByHost(host)) {
        ipBlock(*ip);
        return;
    }
    QueryIp(host, std::move(ipBlock));
}

void HttpDnsManager::QueryIp(const QString& host, IpBlock ipBlock) {
    send({host}, [this, host, ipBlock = std::move(ipBlock)](bool transportOk, const QByteArray& body) {
        const std::optional<QString> text = NSString_Extensions::stringWithUTF8FormatData(body);
        const std::optional<QJsonValue> answer = transportOk && text ? jsonStr(*text) : std::nullopt;
        const QJsonObject first =
            answer && answer->isArray() ? answer->toArray().first().toObject() : QJsonObject();
        const QString ip = getStringElementForKey(first, kIp);
        // The answer must name the host that was asked for and carry an address; otherwise the
        // block gets the host name and nothing is cached.
        if (getStringElementForKey(first, kHost) == host && !ip.isEmpty()) {
            ipBlock(ip);
            saveDicInfo(first);
        } else {
            ipBlock(host);
        }
    });
}

// Refreshes only hosts without a fresh entry, in one request. done runs even if the request fails,
// and at once when there is nothing to ask or test mode is on.
void HttpDnsManager::batchRequstHosts(const QStringList& hosts, std::function<void()> done) {
    bool isTest;
    {
        QMutexLocker lock(&d->mutex);
        isTest = d->isTest;
    }
    QStringList stale;
    for (const QString& host : hosts) {
        if (!isTest && !getIpByHost(host)) {
            stale.append(host);
        }
    }
    if (isTest || stale.isEmpty()) {
        if (done) {
            done();
        }
        return;
    }
    send(stale, [this, done = std::move(done)](bool transportOk, const QByteArray& body) {
        const std::optional<QJsonValue> answer =
            transportOk ? jsonStr(QString::fromUtf8(body)) : std::optional<QJsonValue>();
        if (answer && answer->isArray()) {
            for (const QJsonValue& element : answer->toArray()) {
                saveDicInfo(element);
            }
        }
        if (done) {
            done();
        }
    });
}

// An unknown host yields an empty object, so it fails the same check as an incomplete entry.
std::optional<QString> HttpDnsManager::getIpByHost(const QString& host) const {
    QJsonObject entry;
    {
        QMutexLocker lock(&d->mutex);
        entry = d->hostIp.value(host).toObject();
    }
    const QString ip = getStringElementForKey(entry, kIp);
    const QJsonValue date = entry.value(kDate);
    const QJsonValue ttl = entry.value(kTtl);
    if (ip.isEmpty() || !date.isDouble() || ttl.isUndefined() || ttl.isNull()) {
        return std::nullopt;
    }
    const double elapsedSeconds = double(clock_.now().toMSecsSinceEpoch() - qint64(date.toDouble())) / 1000;
    // Entries expire after three quarters of their ttl, so they are renewed before the server's
    // limit: with a ttl of 600 the address is served up to 450 s after it was cached.
    if (elapsedSeconds > 0.75 * double(getIntegerElementForKey(entry, kTtl))) {
        return std::nullopt;
    }
    return ip;
}

void HttpDnsManager::saveDicInfo(const QJsonValue& answer) {
    if (!answer.isObject()) {
        return;
    }
    QJsonObject entry = answer.toObject();
    const QString host = getStringElementForKey(entry, kHost);
    // Stamped with the local clock, replacing any "date" in the answer, because getIpByHost
    // measures the age against that clock.
    entry.insert(kDate, double(clock_.now().toMSecsSinceEpoch()));
    {
        QMutexLocker lock(&d->mutex);
        d->hostIp.insert(host, entry);
    }
    saveToFile();
}

// The folder is made on the calling thread, the write happens on the pool. A write that starts
// after the manager is gone is dropped.
void HttpDnsManager::saveToFile() {
    const QString path = filePath();
    std::weak_ptr<State> weak = d;
    dispatch::runOnPool([weak, path] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) {
            return;
        }
        // Taken before the copy is made. Otherwise a write holding one host could finish after a
        // later one holding two, and the file would lose the second.
        QMutexLocker fileLock(&state->fileMutex);
        QJsonObject copy;
        {
            // Held for the copy only, so lookups don't wait for the disk.
            QMutexLocker lock(&state->mutex);
            copy = state->hostIp;
        }
        // The hosts the agent's app reached are the owner's alone, like the rest of the app's folder.
        if (!store::writePrivateFile(path, QJsonDocument(copy).toJson())) {
            Log::info(QStringLiteral("httpdns: cannot write %1").arg(path));
        }
    });
}

// Also creates the folder, so the write that follows finds it.
QString HttpDnsManager::filePath() const {
    // What fails is logged by the helper, and then by the write.
    [[maybe_unused]] const bool made = store::makePrivateFolder(QFileInfo(d->filePath).absolutePath());
    return d->filePath;
}

void HttpDnsManager::setDeviceFacts(std::shared_ptr<const SessionFacts> facts) {
    QMutexLocker lock(&d->mutex);
    // Never null, since getHeadParam and netWork dereference it unchecked.
    d->deviceFacts = facts ? std::move(facts) : std::make_shared<const SessionFacts>();
}

QString HttpDnsManager::getHeadParam() const {
    std::shared_ptr<const SessionFacts> facts;
    {
        // Must be released before netWork() is called below: that locks the same non-recursive
        // mutex and would deadlock.
        QMutexLocker lock(&d->mutex);
        facts = d->deviceFacts;
    }
    // One arg() call fills all places in a single pass, so a "%2" inside a value is not replaced
    // in turn.
    return QStringLiteral("client=ios&clientVersion=%1&osVersion=%2&openudid=%3&networkType=%4&build=%5")
        .arg(facts->version, QSysInfo::productVersion(), facts->uuid, netWork(),
             QCoreApplication::applicationVersion());
}

std::optional<QJsonValue> HttpDnsManager::jsonStr(const QString& text) {
    return NSString_Extensions::JSONStrToObj(text);
}

QString HttpDnsManager::netWork() const {
    QString type;
    {
        QMutexLocker lock(&d->mutex);
        type = d->deviceFacts->netWorkType;
    }
    // An unknown network type counts as WIFI; any other value, such as "4g", becomes GPRS.
    return type.isEmpty() || type == u"wifi" ? QStringLiteral("WIFI") : QStringLiteral("GPRS");
}

// Affects later calls; a reply to a request already sent is still cached.
void HttpDnsManager::setTestFlag() {
    QMutexLocker lock(&d->mutex);
    d->isTest = true;
}

void HttpDnsManager::send(const QStringList& hosts,
                          std::function<void(bool transportOk, const QByteArray& body)> done) {
    const Endpoints endpoints = Endpoints::current();
    HttpRequest request;
    // The URL holds the server's IP, so this request needs no DNS lookup itself; the Host header
    // carries the server's name.
    request.baseUrl = QStringLiteral("http://%1/").arg(endpoints.httpDnsIp);
    request.path = QStringLiteral("d");
    // Hosts a and b are sent as "a,b" in one parameter.
    request.query = {{QStringLiteral("dn"), hosts.join(u',')}};
    request.headers = {{"Host", endpoints.httpDnsHost.toUtf8()}, {"hdns", getHeadParam().toUtf8()}};
    request.timeoutMs = kTimeoutMs;
    HttpClient::shared().start(std::move(request), [done = std::move(done)](const HttpResponse& response) {
        done(response.transportOk(), response.body);
    });
}
