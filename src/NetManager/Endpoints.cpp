/*
 * Keeps the process-wide address table behind a mutex and replaces it as a whole from a JSON file.
 * Loading works on a local copy that starts from the defaults: each section is checked key by key
 * and written into that copy, and the table is replaced only when everything passed. The hosts are
 * then passed on, some as process defaults for the settings and all named ones to PeerAddress.
 * Readers get copies, so a later load does not change an address they already hold.
 */
#include "NetManager/Endpoints.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/net/PeerAddress.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The local platform serves every HTTP service on one loopback port and the
// message server on the protocol's default port.
const QString kLocalHttp = QStringLiteral("http://127.0.0.1:18080");

// Guards the object behind table(); take it before calling table() and hold it while using the
// reference. It is not recursive, so code that runs under it must not call Endpoints::current().
QMutex mutex;

// Every host the table names, and the hosts of the file's "hosts" section: the app's own, which it may
// fetch from where they stand on this machine or its network.
void nameHosts(const Endpoints& e, const QStringList& more = {}) {
    QStringList hosts = {e.online.locate,   e.online.report, e.online.goods,       e.online.log,
                         e.online.account,  e.online.plugin, e.online.app,         e.test.loginToken,
                         e.test.locate,     e.test.jump,     e.test.messageServer, e.test.report,
                         e.test.goods,      e.test.account,  e.test.plugin,        e.test.app,
                         e.placeholderHost, e.httpDnsIp};
    hosts += more;
    PeerAddress::setNamedHosts(hosts);
}

Endpoints& table() {
    // Built on first use, under the caller's lock, so the default hosts are named before the first
    // reader gets its copy.
    static Endpoints current = [] {
        Endpoints e = Endpoints::defaults();
        nameHosts(e);
        return e;
    }();
    return current;
}

// A base address; a host with a port; a host alone; a host with or without a port; a list of
// those, separated by ",".
enum class Shape { BaseUrl, HostPort, Host, HostMaybePort, HostList };

// Ties a JSON key to the text it fills. The target is a plain pointer, so the object it points
// into must outlive the field list.
struct Field {
    QString key;
    QString* target;
    Shape shape;
};

bool isValid(const QString& value, Shape shape) {
    if (value.isEmpty() || value.contains(u' ')) {
        return false;
    }
    switch (shape) {
    // Empty parts are kept by split() and fail the emptiness test above, so "a,,b" and "a," are
    // refused; "a, b" is refused for its space.
    case Shape::HostList:
        return std::ranges::all_of(value.split(u','),
                                   [](const QString& host) { return isValid(host, Shape::HostMaybePort); });
    case Shape::BaseUrl: {
        const QUrl url(value, QUrl::StrictMode);
        return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
               !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
               url.userInfo().isEmpty();
    }
    case Shape::HostPort:
    case Shape::Host:
    case Shape::HostMaybePort: {
        const QUrl url(QStringLiteral("tcp://") + value, QUrl::StrictMode);
        const bool hostOnly = url.isValid() && !url.host().isEmpty() && url.path().isEmpty() &&
                              !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
        if (!hostOnly) {
            return false;
        }
        // port() is -1 when the text names none. So "h" passes as Host and HostMaybePort, "h:6180"
        // as HostPort and HostMaybePort, and "h:0" as none of them.
        switch (shape) {
        case Shape::Host:
            return url.port() == -1;
        case Shape::HostPort:
            return url.port() > 0;
        default:
            return url.port() != 0;
        }
    }
    }
    return false;
}

// Lays the texts of one JSON object onto the fields; "" or the reason.
QString apply(const QJsonObject& object, const QString& section, const std::vector<Field>& fields) {
    // Stops at the first bad key, when earlier ones may already be written. Callers therefore pass
    // fields that point into local objects and drop those on an error.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = section.isEmpty() ? it.key() : section + u'.' + it.key();
        const auto field =
            std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.key == it.key(); });
        if (field == fields.end()) {
            return QStringLiteral("unknown key \"%1\"").arg(name);
        }
        if (!it.value().isString()) {
            return QStringLiteral("\"%1\" is not a text").arg(name);
        }
        QString value = it.value().toString().trimmed();
        // One closing slash is forgiven, since paths are appended to the base later. With two, the
        // one left over counts as a path and the address is refused.
        if (field->shape == Shape::BaseUrl && value.endsWith(u'/')) {
            value.chop(1);
        }
        if (!isValid(value, field->shape)) {
            return QStringLiteral("\"%1\" is not a usable address: \"%2\"").arg(name, value);
        }
        *field->target = value;
    }
    return QString();
}

// The hosts an endpoints file names, by the settings that hold them.
struct Hosts {
    QString pictures;
    QString pictureUpload;
    QString storage;
    QString goodsPage;

    // They hold for this run: defaults of the running process, never written to the settings, where
    // a host configured on purpose stays in force.
    void registerAsDefaults() const {
        QVariantMap values;
        for (const auto& [key, value] :
             {std::pair{"ObxImageHosts", pictures}, std::pair{"ObxImageUploadHost", pictureUpload},
              std::pair{"ObxDefaultHost", storage}, std::pair{"GoodsPageHost", goodsPage}}) {
            // A host the file left out is not registered, so it does not put an empty default in
            // front of the reader.
            if (!value.isEmpty()) {
                values.insert(QLatin1String(key), value);
            }
        }
        UserDefaults::standardUserDefaults().registerDefaults(values);
    }
};

} // namespace

Endpoints Endpoints::defaults() {
    Endpoints e;
    // The braces fill the fields by position: a field added or moved in Endpoints.h must be added
    // or moved here too. In the test list the fourth entry is the message server, the one without
    // a scheme.
    e.online = {kLocalHttp, kLocalHttp, kLocalHttp, kLocalHttp, kLocalHttp, kLocalHttp, kLocalHttp};
    e.test = {kLocalHttp, kLocalHttp, kLocalHttp, QStringLiteral("127.0.0.1:6180"), kLocalHttp, kLocalHttp,
              kLocalHttp, kLocalHttp, kLocalHttp};
    e.placeholderHost = QStringLiteral("primary.qw.test");
    e.httpDnsIp = QStringLiteral("127.0.0.1:18080");
    e.httpDnsHost = QStringLiteral("httpdns.qw.test");
    return e;
}

Endpoints Endpoints::current() {
    QMutexLocker lock(&mutex);
    return table();
}

QString Endpoints::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read the endpoints file %1: %2").arg(path, file.errorString());
    }
    QJsonParseError parseError;
    // Reads at most 1,048,576 bytes; a JSON object cut off there fails to parse and is reported as
    // not JSON.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return QStringLiteral("the endpoints file %1 is not JSON: %2 at offset %3")
            .arg(path, parseError.errorString())
            .arg(parseError.offset);
    }
    if (!document.isObject()) {
        return QStringLiteral("the endpoints file %1 does not hold a JSON object").arg(path);
    }

    // Starting from the defaults and not from the table in force means a second file does not
    // inherit what the first one set.
    Endpoints e = defaults();
    const std::vector<Field> online = {{QStringLiteral("locate"), &e.online.locate, Shape::BaseUrl},
                                       {QStringLiteral("report"), &e.online.report, Shape::BaseUrl},
                                       {QStringLiteral("goods"), &e.online.goods, Shape::BaseUrl},
                                       {QStringLiteral("log"), &e.online.log, Shape::BaseUrl},
                                       {QStringLiteral("account"), &e.online.account, Shape::BaseUrl},
                                       {QStringLiteral("plugin"), &e.online.plugin, Shape::BaseUrl},
                                       {QStringLiteral("app"), &e.online.app, Shape::BaseUrl}};
    const std::vector<Field> test = {
        {QStringLiteral("loginToken"), &e.test.loginToken, Shape::BaseUrl},
        {QStringLiteral("locate"), &e.test.locate, Shape::BaseUrl},
        {QStringLiteral("jump"), &e.test.jump, Shape::BaseUrl},
        {QStringLiteral("messageServer"), &e.test.messageServer, Shape::HostPort},
        {QStringLiteral("report"), &e.test.report, Shape::BaseUrl},
        {QStringLiteral("goods"), &e.test.goods, Shape::BaseUrl},
        {QStringLiteral("account"), &e.test.account, Shape::BaseUrl},
        {QStringLiteral("plugin"), &e.test.plugin, Shape::BaseUrl},
        {QStringLiteral("app"), &e.test.app, Shape::BaseUrl}};
    const std::vector<Field> httpDns = {{QStringLiteral("ip"), &e.httpDnsIp, Shape::HostMaybePort},
                                        {QStringLiteral("host"), &e.httpDnsHost, Shape::Host}};
    // "hosts": the maker's picture hosts (a list separated by ","), its picture-upload service, the
    // object storage used before the session names one, and the host of the goods-item pages that
    // chats turn into cards. They are settings of their own, read where they are used.
    Hosts named;
    const std::vector<Field> hosts = {
        {QStringLiteral("pictures"), &named.pictures, Shape::HostList},
        {QStringLiteral("pictureUpload"), &named.pictureUpload, Shape::HostMaybePort},
        {QStringLiteral("storage"), &named.storage, Shape::HostMaybePort},
        {QStringLiteral("goodsPage"), &named.goodsPage, Shape::HostMaybePort}};
    const std::vector<Field> top = {{QStringLiteral("placeholderHost"), &e.placeholderHost, Shape::Host}};

    const QJsonObject root = document.object();
    QJsonObject plain;
    // Keys that are not sections are gathered and checked against the top-level fields afterwards,
    // so a misspelt section name is reported as an unknown key.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::vector<Field>* section = it.key() == u"online"    ? &online
                                            : it.key() == u"test"    ? &test
                                            : it.key() == u"httpDns" ? &httpDns
                                            : it.key() == u"hosts"   ? &hosts
                                                                     : nullptr;
        if (!section) {
            plain.insert(it.key(), it.value());
            continue;
        }
        if (!it.value().isObject()) {
            return QStringLiteral("endpoints file %1: \"%2\" is not an object").arg(path, it.key());
        }
        if (const QString error = apply(it.value().toObject(), it.key(), *section); !error.isEmpty()) {
            return QStringLiteral("endpoints file %1: %2").arg(path, error);
        }
    }
    if (const QString error = apply(plain, QString(), top); !error.isEmpty()) {
        return QStringLiteral("endpoints file %1: %2").arg(path, error);
    }
    {
        // Every check has passed by now. If this is the first use of table(), its initializer
        // names the default hosts here, so the call to nameHosts() with the loaded ones has to
        // come after it.
        QMutexLocker lock(&mutex);
        table() = e;
    }
    named.registerAsDefaults();
    // Without picture hosts, a plain split would give one empty entry; skipping empty parts gives
    // none.
    QStringList ownHosts = named.pictures.split(u',', Qt::SkipEmptyParts);
    ownHosts << named.pictureUpload << named.storage << named.goodsPage;
    nameHosts(e, ownHosts);
    return QString();
}

// The hosts are named again under the same lock, without additions from a file's "hosts" section.
void Endpoints::reset() {
    QMutexLocker lock(&mutex);
    table() = defaults();
    nameHosts(table());
}
