#include "HttpServices.h"

#include "ControlService.h"
#include "QuickReplyStore.h"
#include "ShopReportsDemo.h"

#include "platform/dispatch/Clock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>

namespace {

struct Answer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

Answer json(const QJsonObject& object) {
    return {200, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

Answer ok(QJsonObject extra = {}) {
    extra.insert(QStringLiteral("code"), QStringLiteral("1"));
    extra.insert(QStringLiteral("msg"), QStringLiteral("成功"));
    return json(extra);
}

Answer failed(const QString& code, const QString& msg) {
    return json({{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}});
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}

// A query value fully decoded; values the client escaped once more (pins) are decoded again.
QString arg(const QUrlQuery& query, const QString& key) {
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString pinArg(const QUrlQuery& query, const QString& key) {
    return QUrl::fromPercentEncoding(arg(query, key).toUtf8());
}

QString dayOf(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString randomDigits(int count) {
    QString digits;
    for (int i = 0; i < count; ++i) {
        digits += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    }
    return digits;
}

QString randomHex() {
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

// One page of a list, pages counted from 1.
QJsonArray pageOf(const QJsonArray& rows, int page, int pageSize) {
    QJsonArray out;
    const int first = (std::max(page, 1) - 1) * pageSize;
    for (int i = first; i < rows.size() && i < first + pageSize; ++i) {
        out.append(rows[i]);
    }
    return out;
}

const QStringList kPaths = {QStringLiteral("/client/clientlog/netApiUTF8"),
                            QStringLiteral("/client/clientlog/bug.action"),
                            QStringLiteral("/client/clientlog/login.action"),
                            QStringLiteral("/clientApi/checkVersion2.action"),
                            QStringLiteral("/mobile/log/api"),
                            QStringLiteral("/log/json/api"),
                            QStringLiteral("/locate"),
                            QStringLiteral("/loginToken/get.do"),
                            QStringLiteral("/request.do"),
                            QStringLiteral("/log/queryLogs.do"),
                            QStringLiteral("/api"),
                            QStringLiteral("/mobile/api.action"),
                            QStringLiteral("/url/get.action"),
                            QStringLiteral("/sp/querysp.do"),
                            QStringLiteral("/sp/addgroup.do"),
                            QStringLiteral("/sp/addsp.do"),
                            QStringLiteral("/sp/updatesp.do"),
                            QStringLiteral("/sp/updategroup.do"),
                            QStringLiteral("/sp/deletesp.do"),
                            QStringLiteral("/sp/delgroup.do"),
                            QStringLiteral("/httpApi/customer/api"),
                            QStringLiteral("/httpApi/searchProduct"),
                            QStringLiteral("/pluginapi/getList"),
                            QStringLiteral("/plugin/stat"),
                            QStringLiteral("/agreement/h5/mvk.html")};

// Listens for the HTTP server and knows the link of the request being
// answered, so that a held reply is never written to a link its client closed.
class LinkTrackingServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    QPointer<QTcpSocket> requestLink() const { return current_; }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the HTTP server takes the link, so it runs before its handler.
        connect(socket, &QIODevice::readyRead, this, [this, socket] { current_ = socket; });
        addPendingConnection(socket);
    }

private:
    QPointer<QTcpSocket> current_;
};

} // namespace

struct HttpServices::State {
    QHttpServer server;
    LinkTrackingServer* links = nullptr; // owned by the server
    QTcpServer raw;
    quint16 port = 0;
    QJsonObject demo;

    Fault fault = Fault::None;
    int faultStatus = 500;
    qint64 faultDelayMs = 0;
    Wire wire;
    QHash<QString, Answer> replies;
    QList<Received> received;
    HeldReplies held;

    // The demo shop's changing state.
    QJsonArray accounts;
    QHash<QString, int> levels; // by pin; the shop's level for others
    QuickReplyStore quickReplies;
    QHash<QString, QString> remarks;
    QStringList recommended;
    QHash<QString, std::pair<QString, QString>> smsBySn; // sn -> (mobile, code)
    QHash<QString, QString> lastSms;                     // mobile -> code
    QHash<QString, QString> verifiedTokens;              // token -> mobile
    int nextSn = 1;
    QString messageIp = QStringLiteral("127.0.0.1");
    quint16 messagePort = 6180;
    bool messageTls = false;

    Answer answer(const Received& request);
    Answer route(const Received& request);
    void serveRaw(QTcpSocket* socket);

    QJsonObject account(const QString& key, const QString& value) const;
    QJsonObject order(const QString& orderId) const;
    QJsonObject product(const QString& pid) const { return demo[u"products"_qs][pid].toObject(); }

    Answer reportService(const Received& r);
    Answer loginToken(const Received& r);
    Answer locate(const Received& r);
    Answer gateway(const Received& r);
    Answer chatLog(const Received& r);
    Answer accountService(const Received& r);
    Answer shopService(const Received& r);
    Answer linkInfo(const Received& r);
    Answer quickReply(const Received& r);
    Answer customerService(const Received& r);
    Answer searchProduct(const Received& r);
    Answer pluginList(const Received& r);
    Answer pluginStat(const Received& r);
};

HttpServices::HttpServices() : d(std::make_unique<State>()) {}

HttpServices::~HttpServices() = default;

bool HttpServices::listen(quint16 port) {
    Q_INIT_RESOURCE(HttpServicesDemo);
    d->links = new LinkTrackingServer(&d->server);
    if (!d->links->listen(QHostAddress::LocalHost, port) || !d->raw.listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    d->server.bind(d->links);
    d->port = d->links->serverPort();
    QFile file(QStringLiteral(":/localplatform/HttpServicesDemo.json"));
    file.open(QIODevice::ReadOnly);
    QByteArray text = file.readAll();
    text.replace("\"/img/", "\"{base}/img/").replace("{base}", baseUrl().toUtf8());
    d->demo = QJsonDocument::fromJson(text).object();
    ShopReportsDemo::extend(d->demo, Clock::instance().now().toLocalTime().date());
    d->accounts = d->demo[u"accounts"_qs].toArray();
    for (const QJsonValue& a : d->accounts) {
        if (a[u"level"_qs].isDouble()) {
            d->levels.insert(a[u"pin"_qs].toString(), a[u"level"_qs].toInt());
        }
    }
    d->quickReplies.setDemo(d->demo[u"quickReplies"_qs].toArray());
    const QJsonObject remarks = d->demo[u"remarks"_qs].toObject();
    for (auto it = remarks.begin(); it != remarks.end(); ++it) {
        d->remarks.insert(it.key(), it.value().toString());
    }
    for (const QJsonValue& pid : d->demo[u"recommended"_qs].toArray()) {
        d->recommended.append(pid.toString());
    }
    for (const QString& path : kPaths) {
        d->server.route(path, [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            Received r{request.url().path(), QUrlQuery(request.url()), methodName(request.method()),
                       request.body()};
            const Answer a = d->answer(r);
            auto out = std::make_shared<QHttpServerResponder>(std::move(responder));
            const QPointer<QTcpSocket> link = d->links->requestLink();
            const auto send = [out, a, link] {
                if (link) {
                    out->write(a.body, a.contentType, QHttpServerResponder::StatusCode(a.status));
                }
            };
            const QString ptype = arg(r.query, QStringLiteral("ptype"));
            if (!d->held.take({r.path + QLatin1Char(' ') + ptype, r.path},
                              r.path + QLatin1Char('?') + r.query.toString(), send)) {
                send();
            }
        });
    }
    QObject::connect(&d->raw, &QTcpServer::newConnection, &d->raw, [this] {
        while (QTcpSocket* socket = d->raw.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { d->serveRaw(socket); });
        }
    });
    return true;
}

quint16 HttpServices::port() const {
    return d->port;
}

QString HttpServices::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

QHttpServer& HttpServices::server() {
    return d->server;
}

quint16 HttpServices::rawPort() const {
    return d->raw.serverPort();
}

QString HttpServices::rawBaseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(rawPort());
}

void HttpServices::setFault(Fault fault, int httpStatus, qint64 delayMs) {
    d->fault = fault;
    d->faultStatus = httpStatus;
    d->faultDelayMs = delayMs;
}

void HttpServices::setWire(const Wire& wire) {
    d->wire = wire;
}

QByteArray HttpServices::encoded(const QByteArray& body, const QByteArray& coding) {
    z_stream stream{};
    // gzip's wrapper, or zlib's for deflate.
    const int windowBits = coding == "gzip" ? MAX_WBITS + 16 : MAX_WBITS;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    QByteArray out(qsizetype(deflateBound(&stream, uLong(body.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return done ? out : QByteArray();
}

void HttpServices::setReply(const QString& path, const QByteArray& body, int status,
                            const QByteArray& contentType) {
    d->replies.insert(path, Answer{status, contentType, body});
}

void HttpServices::holdReplies(const QString& path, const QString& ptype, int count) {
    d->held.hold(ptype.isEmpty() ? path : path + QLatin1Char(' ') + ptype, count);
}

HeldReplies& HttpServices::heldReplies() {
    return d->held;
}

QuickReplyStore& HttpServices::quickReplies() {
    return d->quickReplies;
}

void HttpServices::clearReplies() {
    d->replies.clear();
}

void HttpServices::setMessageServer(const QString& ip, quint16 port, bool tls) {
    d->messageIp = ip;
    d->messagePort = port;
    d->messageTls = tls;
}

QList<HttpServices::Received> HttpServices::received() const {
    return d->received;
}

QList<HttpServices::Received> HttpServices::received(const QString& path) const {
    QList<Received> out;
    for (const Received& r : d->received) {
        if (r.path == path) {
            out.append(r);
        }
    }
    return out;
}

void HttpServices::clearReceived() {
    d->received.clear();
}

void HttpServices::setAccountLevel(const QString& pin, int level) {
    d->levels.insert(pin, level);
}

QString HttpServices::lastSmsCode(const QString& mobile) const {
    return d->lastSms.value(mobile);
}

QString HttpServices::loginTokenFor(const QString& pin) {
    return QString::fromLatin1(
        QCryptographicHash::hash("qw-local-token:" + pin.toLower().toUtf8(), QCryptographicHash::Sha1)
            .toHex());
}

Answer HttpServices::State::answer(const Received& request) {
    received.append(request);
    switch (fault) {
    case Fault::HttpError:
        return {faultStatus, "text/plain", "service error"};
    case Fault::NonJson:
        return {200, "text/html", "<html><body>维护中</body></html>"};
    default:
        break;
    }
    if (replies.contains(request.path)) {
        return replies.value(request.path);
    }
    return route(request);
}

void HttpServices::State::serveRaw(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("content-length:")) {
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    if (buffer.size() < headerEnd + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    const QUrl url(QString::fromUtf8(requestLine.value(1)));
    const Received r{url.path(), QUrlQuery(url), requestLine.value(0), buffer.mid(headerEnd + 4, length)};
    const Answer a = answer(r);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonPhrase(a.status) +
                      "\r\nContent-Type: " + a.contentType + "\r\nConnection: close\r\n";
    QPointer<QTcpSocket> guarded(socket);
    switch (fault) {
    case Fault::NoAnswer:
        // The link stays open and silent until the client gives up.
        return;
    case Fault::NoContentLength:
        socket->write(head + "\r\n" + a.body);
        socket->disconnectFromHost();
        return;
    case Fault::EarlyClose:
        socket->write(head + "Content-Length: " + QByteArray::number(a.body.size() + 100) + "\r\n\r\n" +
                      a.body);
        socket->disconnectFromHost();
        return;
    default:
        break;
    }
    const QByteArray body = wire.coding.isEmpty() ? a.body : encoded(a.body, wire.coding);
    const QByteArray sent = body.left(body.size() * wire.sentPercent / 100);
    if (!wire.coding.isEmpty()) {
        head += "Content-Encoding: " + wire.coding + "\r\n";
    }
    if (wire.announced) {
        head += "Content-Length: " + QByteArray::number(body.size() + wire.lengthOffset) + "\r\n";
    }
    QByteArray reply = head;
    if (wire.chunked) {
        reply += "Transfer-Encoding: chunked\r\n\r\n";
        constexpr qsizetype kChunkBytes = 1000;
        for (qsizetype at = 0; at < sent.size(); at += kChunkBytes) {
            const QByteArray chunk = sent.mid(at, kChunkBytes);
            reply += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        if (sent.size() == body.size()) {
            reply += "0\r\n\r\n";
        }
    } else {
        reply += "\r\n" + sent;
    }
    auto send = [guarded, reply] {
        if (guarded) {
            guarded->write(reply);
            guarded->disconnectFromHost();
        }
    };
    if (fault == Fault::Slow) {
        Clock::instance().schedule(faultDelayMs, send);
    } else {
        send();
    }
}

Answer HttpServices::State::route(const Received& r) {
    const QString& p = r.path;
    if (p.startsWith(u"/client/") || p == u"/mobile/log/api" || p == u"/log/json/api" ||
        p == u"/clientApi/checkVersion2.action") {
        return reportService(r);
    }
    if (p == u"/loginToken/get.do") {
        return loginToken(r);
    }
    if (p == u"/locate") {
        return locate(r);
    }
    if (p == u"/request.do") {
        return gateway(r);
    }
    if (p == u"/log/queryLogs.do") {
        return chatLog(r);
    }
    if (p == u"/api") {
        return accountService(r);
    }
    if (p == u"/mobile/api.action") {
        return shopService(r);
    }
    if (p == u"/url/get.action") {
        return linkInfo(r);
    }
    if (p.startsWith(u"/sp/")) {
        return quickReply(r);
    }
    if (p == u"/httpApi/customer/api") {
        return customerService(r);
    }
    if (p == u"/httpApi/searchProduct") {
        return searchProduct(r);
    }
    if (p == u"/pluginapi/getList") {
        return pluginList(r);
    }
    if (p == u"/plugin/stat") {
        return pluginStat(r);
    }
    if (p == u"/agreement/h5/mvk.html") {
        return {200, "text/html; charset=utf-8",
                QStringLiteral(
                    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>QWMorvek用户协议</title>"
                    "</head><body><h1>QWMorvek用户协议</h1><p>演示平台的用户协议。</p></body></html>")
                    .toUtf8()};
    }
    return {404, "text/plain", "not found"};
}

QJsonObject HttpServices::State::account(const QString& key, const QString& value) const {
    for (const QJsonValue& a : accounts) {
        if (!value.isEmpty() && a[key].toString().compare(value, Qt::CaseInsensitive) == 0) {
            return a.toObject();
        }
    }
    return {};
}

QJsonObject HttpServices::State::order(const QString& orderId) const {
    for (const QJsonValue& o : demo[u"orders"_qs].toArray()) {
        if (o[u"orderId"_qs].toString() == orderId) {
            return o.toObject();
        }
    }
    return {};
}

Answer HttpServices::State::reportService(const Received& r) {
    if (r.path == u"/clientApi/checkVersion2.action") {
        return ok(
            {{QStringLiteral("body"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0")}}}});
    }
    if (r.path == u"/log/json/api" && !QJsonDocument::fromJson(r.body).isObject()) {
        return failed(QStringLiteral("2"), QStringLiteral("报告格式错误"));
    }
    return ok();
}

Answer HttpServices::State::loginToken(const Received& r) {
    const QString pin = arg(r.query, QStringLiteral("pin"));
    if (account(QStringLiteral("pin"), pin).isEmpty()) {
        return json({{QStringLiteral("returnCode"), 0},
                     {QStringLiteral("code"), QStringLiteral("5")},
                     {QStringLiteral("msg"), QStringLiteral("账号不存在")}});
    }
    return json({{QStringLiteral("returnCode"), 1},
                 {QStringLiteral("code"), QStringLiteral("1")},
                 {QStringLiteral("loginToken"), HttpServices::loginTokenFor(pin)}});
}

Answer HttpServices::State::locate(const Received&) {
    const QJsonObject server{
        {QStringLiteral("port"), messagePort},
        {QStringLiteral("protocol"), messageTls ? QStringLiteral("SSL") : QStringLiteral("TCP")},
        {QStringLiteral("ips"), QJsonArray{messageIp}}};
    return json({{QStringLiteral("tcp"), QJsonArray{server}}});
}

Answer HttpServices::State::gateway(const Received& r) {
    const QString ptype = arg(r.query, QStringLiteral("ptype"));
    if (ptype == u"product.getProduct2") {
        const QJsonObject p = product(arg(r.query, QStringLiteral("pid")));
        return p.isEmpty() ? failed(QStringLiteral("2"), QStringLiteral("商品不存在"))
                           : ok({{QStringLiteral("result"), p}});
    }
    const QJsonObject o = order(arg(r.query, QStringLiteral("orderId")));
    const QString customer = arg(r.query, QStringLiteral("pin"));
    if (o.isEmpty() || (!customer.isEmpty() && customer != o[u"customer"_qs].toString())) {
        return failed(QStringLiteral("2"), QStringLiteral("订单不存在"));
    }
    if (ptype == u"order.getOrderTrack") {
        return ok({{QStringLiteral("result"), o[u"track"_qs]}});
    }
    if (ptype == u"order.getOrderDetail") {
        QJsonObject detail = o;
        detail.remove(QStringLiteral("track"));
        // The order search reads the same order under its own names.
        detail.insert(QStringLiteral("oprice"), o[u"orderPrice"_qs]);
        detail.insert(QStringLiteral("customerPin"), o[u"customer"_qs]);
        detail.insert(QStringLiteral("otime"), dayOf(qint64(o[u"time"_qs].toDouble()) / 1000));
        detail.insert(QStringLiteral("orStatus"), o[u"status"_qs]);
        detail.insert(QStringLiteral("osku"), o[u"products"_qs]);
        return ok({{QStringLiteral("result"), detail}});
    }
    return failed(QStringLiteral("3"), QStringLiteral("未知操作"));
}

Answer HttpServices::State::chatLog(const Received& r) {
    const QJsonArray all = demo[u"chatLogs"_qs][arg(r.query, QStringLiteral("customer"))].toArray();
    const qint64 base = arg(r.query, QStringLiteral("base")).toLongLong();
    QJsonArray older;
    for (const QJsonValue& item : all) {
        if (base == 0 || qint64(item[u"mid"_qs].toDouble()) < base) {
            older.append(item);
        }
    }
    QJsonArray page;
    for (qsizetype i = std::max<qsizetype>(0, older.size() - 10); i < older.size(); ++i) {
        page.append(older[i]);
    }
    return json({{QStringLiteral("code"), QStringLiteral("100")}, {QStringLiteral("body"), page}});
}

Answer HttpServices::State::accountService(const Received& r) {
    const QString ptype = arg(r.query, QStringLiteral("ptype"));
    const QString mobile = arg(r.query, QStringLiteral("mobile"));
    const bool registered = !account(QStringLiteral("mobile"), mobile).isEmpty();
    if (mobile.isEmpty()) {
        return failed(QStringLiteral("2"), QStringLiteral("手机号不能为空"));
    }
    if (ptype == u"send_sms_verify_code") {
        const QString sn = QStringLiteral("SN%1").arg(nextSn++);
        const QString code = randomDigits(6);
        smsBySn.insert(sn, {mobile, code});
        lastSms.insert(mobile, code);
        return ok({{QStringLiteral("body"),
                    QJsonObject{{QStringLiteral("sn"), sn}, {QStringLiteral("expireSecs"), 60}}}});
    }
    if (ptype == u"verify_sms_code") {
        const auto sent = smsBySn.value(arg(r.query, QStringLiteral("sn")));
        if (sent.first != mobile || sent.second.isEmpty() ||
            sent.second != arg(r.query, QStringLiteral("code"))) {
            return failed(QStringLiteral("3"), QStringLiteral("验证码错误"));
        }
        smsBySn.remove(arg(r.query, QStringLiteral("sn")));
        const QString token = randomHex();
        verifiedTokens.insert(token, mobile);
        return ok({{QStringLiteral("body"), QJsonObject{{QStringLiteral("token"), token}}}});
    }
    if (ptype == u"check_register") {
        const bool pinTaken = !account(QStringLiteral("pin"), arg(r.query, QStringLiteral("pin"))).isEmpty();
        return registered || pinTaken ? failed(QStringLiteral("114"), QStringLiteral("该手机号已注册"))
                                      : ok();
    }
    const QString token = arg(r.query, QStringLiteral("token"));
    const QString pwd = arg(r.query, QStringLiteral("pwd"));
    if (verifiedTokens.value(token) != mobile || pwd.isEmpty()) {
        return failed(QStringLiteral("4"), QStringLiteral("校验失败"));
    }
    if (ptype == u"register") {
        const QString pin = arg(r.query, QStringLiteral("pin"));
        if (registered || pin.isEmpty() || !account(QStringLiteral("pin"), pin).isEmpty()) {
            return failed(QStringLiteral("114"), QStringLiteral("账号已存在"));
        }
        accounts.append(QJsonObject{
            {QStringLiteral("pin"), pin}, {QStringLiteral("mobile"), mobile}, {QStringLiteral("pwd"), pwd}});
        verifiedTokens.remove(token);
        return ok();
    }
    if (ptype == u"find_pwd") {
        if (!registered) {
            return failed(QStringLiteral("4"), QStringLiteral("手机号未注册"));
        }
        // The platform refuses to "change" a password into itself with its own code.
        if (account(QStringLiteral("mobile"), mobile)[u"pwd"_qs].toString() == pwd) {
            verifiedTokens.remove(token);
            return failed(QStringLiteral("203"), QStringLiteral("新密码不能与原密码相同"));
        }
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            if (accounts[i][u"mobile"_qs].toString() == mobile) {
                QJsonObject a = accounts[i].toObject();
                a.insert(QStringLiteral("pwd"), pwd);
                accounts[i] = a;
            }
        }
        verifiedTokens.remove(token);
        return ok();
    }
    return failed(QStringLiteral("3"), QStringLiteral("未知操作"));
}

Answer HttpServices::State::shopService(const Received& r) {
    const QString ptype = arg(r.query, QStringLiteral("ptype"));
    const QString begin = arg(r.query, QStringLiteral("beginTime"));
    const QString end = arg(r.query, QStringLiteral("endTime"));
    const int page = arg(r.query, QStringLiteral("page")).toInt();
    auto inRange = [&](const QString& time) {
        const QString day = time.left(10);
        return (begin.isEmpty() || day >= begin) && (end.isEmpty() || day <= end);
    };
    if (ptype == u"shop_cm_get") {
        QJsonArray rows;
        for (const QJsonValue& c : demo[u"customers"_qs].toArray()) {
            if (inRange(c[u"lastConsultTime"_qs].toString())) {
                // Each row names the customer's application, so a chat opened from it reaches him.
                QJsonObject row = c.toObject();
                row.insert(QStringLiteral("app"), QLatin1String(ControlService::kCustomerApp));
                rows.append(row);
            }
        }
        return ok({{QStringLiteral("body"), pageOf(rows, page, 10)}});
    }
    const int level =
        levels.value(arg(r.query, QStringLiteral("clientPin")), demo[u"shop"_qs][u"level"_qs].toInt());
    if (ptype == u"shop_wm_get") {
        return ok({{QStringLiteral("level"), level}, {QStringLiteral("body"), demo[u"groups"_qs]}});
    }
    if (ptype == u"shop_wm_set") {
        if (!ShopReportsDemo::mayManage(level)) {
            return failed(QStringLiteral("5"), QStringLiteral("无权操作"));
        }
        const QJsonDocument data = QJsonDocument::fromJson(arg(r.query, QStringLiteral("data")).toUtf8());
        if (!data.isArray()) {
            return failed(QStringLiteral("2"), QStringLiteral("参数错误"));
        }
        QJsonArray groups = demo[u"groups"_qs].toArray();
        for (const QJsonValue& change : data.array()) {
            for (qsizetype g = 0; g < groups.size(); ++g) {
                QJsonObject group = groups[g].toObject();
                QJsonArray waiters = group[u"waiterList"_qs].toArray();
                for (qsizetype w = 0; w < waiters.size(); ++w) {
                    QJsonObject waiter = waiters[w].toObject();
                    if (waiter[u"id"_qs].toString() == change[u"wid"_qs].toVariant().toString()) {
                        waiter.insert(QStringLiteral("maxServer"), change[u"max"_qs].toVariant().toString());
                        waiters[w] = waiter;
                    }
                }
                group.insert(QStringLiteral("waiterList"), waiters);
                groups[g] = group;
            }
        }
        demo.insert(QStringLiteral("groups"), groups);
        return ok({{QStringLiteral("body"), QJsonObject()}});
    }
    if (ptype == u"shop_vcn_get") {
        return ok({{QStringLiteral("body"),
                    ShopReportsDemo::overview(demo[u"overview"_qs].toObject(), begin, end)}});
    }
    if (ptype == u"shop_wlp_get") {
        QString waiter = arg(r.query, QStringLiteral("waiter"));
        const QString gid = arg(r.query, QStringLiteral("gid"));
        const QString me = arg(r.query, QStringLiteral("clientPin"));
        if (!ShopReportsDemo::mayManage(level)) {
            // An ordinary agent sees his own figures only, also when he names no one.
            if (!gid.isEmpty() || (!waiter.isEmpty() && waiter != me)) {
                return failed(QStringLiteral("5"), QStringLiteral("无权查看"));
            }
            waiter = me;
        }
        return ok({{QStringLiteral("body"), ShopReportsDemo::agentFigures(demo[u"agentStats"_qs].toObject(),
                                                                          begin, end, waiter, gid)}});
    }
    if (ptype == u"shop_om_get") {
        const QString orderId = arg(r.query, QStringLiteral("orderId"));
        QJsonArray rows;
        for (const QJsonValue& o : demo[u"orders"_qs].toArray()) {
            // Order times are milliseconds since 1970.
            const QString start = dayOf(qint64(o[u"time"_qs].toDouble()) / 1000);
            if ((!orderId.isEmpty() && o[u"orderId"_qs].toString() != orderId) || !inRange(start)) {
                continue;
            }
            rows.append(QJsonObject{{QStringLiteral("order_id"), o[u"orderId"_qs]},
                                    {QStringLiteral("order_img_url"), o[u"products"_qs][0][u"imgUrl"_qs]},
                                    {QStringLiteral("order_seller_price"), o[u"orderPrice"_qs]},
                                    {QStringLiteral("customPin"), o[u"customer"_qs]},
                                    {QStringLiteral("app"), QLatin1String(ControlService::kCustomerApp)},
                                    {QStringLiteral("order_start_time"), start},
                                    {QStringLiteral("order_state_remark"), o[u"status"_qs]}});
        }
        const int pageSize = std::max(1, arg(r.query, QStringLiteral("pageSize")).toInt());
        return ok({{QStringLiteral("body"), pageOf(rows, page, pageSize)}});
    }
    if (ptype == u"shop_cod_set" || ptype == u"shop_cm_set") {
        return ok();
    }
    return failed(QStringLiteral("3"), QStringLiteral("未知操作"));
}

Answer HttpServices::State::linkInfo(const Received& r) {
    const QString url = arg(r.query, QStringLiteral("url"));
    const QJsonObject products = demo[u"products"_qs].toObject();
    // A goods page is the same over http and https, and with or without a query after it.
    const auto page = [](const QString& address) {
        const QUrl parsed(address.trimmed());
        return parsed.host().toLower() + parsed.path();
    };
    for (const QJsonValue& p : products) {
        if (page(p[u"url"_qs].toString()) == page(url)) {
            return ok({{QStringLiteral("title"), p[u"name"_qs]},
                       {QStringLiteral("price"), p[u"price2"_qs]},
                       {QStringLiteral("image"), p[u"imgurl"_qs]},
                       {QStringLiteral("url"), url}});
        }
    }
    return ok({{QStringLiteral("title"), url},
               {QStringLiteral("price"), QString()},
               {QStringLiteral("image"), QString()},
               {QStringLiteral("url"), url}});
}

Answer HttpServices::State::quickReply(const Received& r) {
    return json(quickReplies.answer(r.path, r.query));
}

Answer HttpServices::State::customerService(const Received& r) {
    const QString action = arg(r.query, QStringLiteral("action"));
    const QString customer = pinArg(r.query, QStringLiteral("customer"));
    if (action == u"1") {
        remarks.insert(customer, arg(r.query, QStringLiteral("data")));
        return ok();
    }
    if (action == u"2") {
        return ok({{QStringLiteral("remark"), remarks.value(customer)}});
    }
    if (action == u"3") {
        QJsonArray list;
        for (const QString& pid : recommended) {
            const QJsonObject p = product(pid);
            list.append(QJsonObject{{QStringLiteral("pid"), pid},
                                    {QStringLiteral("name"), p[u"name"_qs]},
                                    {QStringLiteral("price"), p[u"price2"_qs]},
                                    {QStringLiteral("imgUrl"), p[u"imgurl"_qs]},
                                    {QStringLiteral("link"), p[u"url"_qs]}});
        }
        return ok({{QStringLiteral("data"), QJsonObject{{QStringLiteral("dataList"), list}}}});
    }
    if (action == u"4") {
        QJsonArray rows;
        for (const QJsonValue& o : demo[u"orders"_qs].toArray()) {
            if (o[u"customer"_qs].toString() == customer) {
                rows.append(QJsonObject{{QStringLiteral("orderId"), o[u"orderId"_qs]},
                                        {QStringLiteral("orderPrice"), o[u"orderPrice"_qs]},
                                        {QStringLiteral("time"), o[u"time"_qs]},
                                        {QStringLiteral("paytype"), o[u"paytype"_qs]},
                                        {QStringLiteral("status"), o[u"status"_qs]},
                                        {QStringLiteral("imgurl"), o[u"products"_qs][0][u"imgUrl"_qs]},
                                        {QStringLiteral("products"), o[u"products"_qs]}});
            }
        }
        const QJsonObject data{
            {QStringLiteral("dataList"), pageOf(rows, arg(r.query, u"page"_qs).toInt(), 10)},
            {QStringLiteral("totalItems"), rows.size()}};
        return ok({{QStringLiteral("data"), data}, {QStringLiteral("result"), data}});
    }
    if (action == u"5") {
        const QString pid = arg(r.query, QStringLiteral("pid"));
        if (product(pid).isEmpty()) {
            return failed(QStringLiteral("2"), QStringLiteral("商品不存在"));
        }
        if (recommended.contains(pid)) {
            return failed(QStringLiteral("3"), QStringLiteral("商品已推荐"));
        }
        recommended.append(pid);
        return ok();
    }
    return failed(QStringLiteral("3"), QStringLiteral("未知操作"));
}

Answer HttpServices::State::searchProduct(const Received& r) {
    const QString keyword = arg(r.query, QStringLiteral("keyword"));
    QJsonArray rows;
    for (const QJsonValue& p : demo[u"products"_qs].toObject()) {
        if (p[u"name"_qs].toString().contains(keyword, Qt::CaseInsensitive)) {
            rows.append(QJsonObject{{QStringLiteral("pid"), p[u"pid"_qs]},
                                    {QStringLiteral("name"), p[u"name"_qs]},
                                    {QStringLiteral("url"), p[u"url"_qs]},
                                    {QStringLiteral("imgurl"), p[u"imgurl"_qs]},
                                    {QStringLiteral("price"), p[u"price2"_qs]}});
        }
    }
    const int page = std::max(1, arg(r.query, QStringLiteral("page")).toInt());
    return ok({{QStringLiteral("data"), QJsonObject{{QStringLiteral("totalPage"), (rows.size() + 9) / 10},
                                                    {QStringLiteral("dataList"), pageOf(rows, page, 10)}}}});
}

Answer HttpServices::State::pluginList(const Received&) {
    return ok({{QStringLiteral("data"), demo[u"plugins"_qs]}});
}

Answer HttpServices::State::pluginStat(const Received& r) {
    const QString value = demo[u"pluginValues"_qs][arg(r.query, QStringLiteral("types"))].toString();
    return {200, "text/plain; charset=utf-8", (value.isEmpty() ? QStringLiteral("0") : value).toUtf8()};
}
