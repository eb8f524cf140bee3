#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Clock;
struct SessionFacts;

// Resolves host names through the HTTP-DNS service instead of the system
// resolver and keeps the answers, with their time to live, in a cache file.
// Nothing in the app calls it yet. Queries are asynchronous: their blocks run
// on the main thread, or at once on the caller's thread when the answer is
// already known. Usable from any thread; an instance outlives its queries.
class HttpDnsManager {
public:
    using IpBlock = std::function<void(const QString&)>;

    static HttpDnsManager& sharedHttpDnsManager();
    // The cache file "httpdns.plist" in the "Preference" folder of the app's data folder.
    static QString defaultFilePath();

    // Starts with the cache of that file, or an empty one when it is missing or unreadable. Answers are
    // dated, and their age measured, by the clock installed when it starts.
    explicit HttpDnsManager(const QString& filePath = defaultFilePath());
    ~HttpDnsManager();
    HttpDnsManager(const HttpDnsManager&) = delete;
    HttpDnsManager& operator=(const HttpDnsManager&) = delete;

    // Hands the block the address to connect to for the host: the cached
    // one while fresh, else the service's answer, else the host itself.
    void queryHost(const QString& host, IpBlock ipBlock);
    // One query for one host; the block gets its IP, or the host itself when no usable answer came.
    void QueryIp(const QString& host, IpBlock ipBlock);
    // One query for every host without a fresh entry; done (optional) runs when it has been stored.
    void batchRequstHosts(const QStringList& hosts, std::function<void()> done = {});
    // The cached IP while it is fresh (stored at most three quarters of its time to live ago).
    std::optional<QString> getIpByHost(const QString& host) const;
    // Stores one answer object (anything else is ignored) with the current date, and saves the cache.
    void saveDicInfo(const QJsonValue& answer);
    // Writes the cache file in the background.
    void saveToFile();
    // The cache file's path; its folder is created when missing.
    QString filePath() const;
    // The device's identifiers and network that the queries tell (the facts a session begins with);
    // empty ones until handed.
    void setDeviceFacts(std::shared_ptr<const SessionFacts> facts);
    // The text of the "hdns" request header.
    QString getHeadParam() const;
    static std::optional<QJsonValue> jsonStr(const QString& text);
    // "GPRS" on a cellular link, "WIFI" otherwise.
    QString netWork() const;
    // Test mode: no queries, every host resolves to itself.
    void setTestFlag();

private:
    struct State;
    void send(const QStringList& hosts, std::function<void(bool transportOk, const QByteArray& body)> done);
    std::shared_ptr<State> d;
    Clock& clock_;
};
