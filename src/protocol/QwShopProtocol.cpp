#include "protocol/QwShopProtocol.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "protocol/JsonLineWriter.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocolUtils.h"
#include "protocol/SessionBodies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const QString QwShopProtocol::kServerIdentitySetting = QStringLiteral("protocol/serverIdentity");
const QString QwShopProtocol::kTlsPeerNameSetting = QStringLiteral("protocol/tlsPeerName");
const QString QwShopProtocol::kExtraAuthorityFileSetting = QStringLiteral("protocol/extraAuthorityFile");
const QString QwShopProtocol::kAllowPlainLinkSetting = QStringLiteral("protocol/allowPlainLink");

struct QwShopProtocol::Token {};

namespace {

const QString kDefaultServerName = QStringLiteral("im.qwshop.example");

// A stored value, else a registered one (a start option's, for that run only), else the fallback.
QString setting(const QString& key, const QString& fallback) {
    const QVariant value = UserDefaults::standardUserDefaults().objectForKey(key);
    return value.isValid() ? value.toString() : fallback;
}

// The presence code travels as a word; every code but 2, 3 and 6 is "chat".
QString presenceWord(const QString& code) {
    switch (code.toInt()) {
    case 6:
        return QStringLiteral("away");
    case 3:
        return QStringLiteral("dnd");
    case 2:
        return QStringLiteral("busy");
    default:
        return QStringLiteral("chat");
    }
}

} // namespace

std::shared_ptr<QwShopProtocol> QwShopProtocol::create(MessageModelDispatcher& dispatcher) {
    auto protocol = std::make_shared<QwShopProtocol>(Token{}, dispatcher);
    std::weak_ptr<QwShopProtocol> weak = protocol;
    protocol->socket_ = std::make_unique<LineSocket>(LineSocket::Events{
        [weak] {
            if (auto self = weak.lock()) {
                self->onConnect();
            }
        },
        [weak](const QByteArray& line) {
            if (auto self = weak.lock()) {
                self->onLine(line);
            }
        },
        [weak](LineSocket::Failure failure, const QString& reason) {
            if (auto self = weak.lock()) {
                self->onFailure(failure, reason);
            }
        },
    });
    return protocol;
}

QwShopProtocol::QwShopProtocol(Token, MessageModelDispatcher& dispatcher) : dispatcher_(dispatcher) {}

QwShopProtocol::~QwShopProtocol() = default;

void QwShopProtocol::onSocketQueue(std::function<void(QwShopProtocol&)> block) {
    if (SerialQueue::socketQueue().isCurrent()) {
        block(*this);
        return;
    }
    SerialQueue::socketQueue().async([weak = weak_from_this(), block = std::move(block)] {
        if (auto self = weak.lock()) {
            block(*self);
        }
    });
}

void QwShopProtocol::login(const QString& address, bool useSSL, std::shared_ptr<const SessionFacts> facts) {
    const qsizetype colon = address.indexOf(u':');
    const QString host = colon < 0 ? address : address.left(colon);
    const QString portText = colon < 0 ? QString::number(kDefaultPort) : address.mid(colon + 1);
    {
        QMutexLocker lock(&mutex_);
        if (!facts) {
            facts = std::make_shared<const SessionFacts>();
        }
        user_ = facts->username;
        signIn_ = std::move(facts);
        serverAddr_ = host;
        serverPort_ = portText;
        aid_.clear();
        connected_ = false;
    }
    bool ok = false;
    const int port = portText.toInt(&ok);
    LineSocket::Tls tls;
    tls.enabled = useSSL;
    tls.peerVerifyName = setting(kTlsPeerNameSetting, kDefaultServerName);
    tls.extraAuthorityFile = setting(kExtraAuthorityFileSetting, QString());
    const bool refusePlain =
        !useSSL && !UserDefaults::standardUserDefaults().boolForKey(kAllowPlainLinkSetting);
    onSocketQueue([host, port, ok, portText, tls, refusePlain](QwShopProtocol& self) {
        // Whatever came from the old connection meanwhile does not carry over.
        {
            QMutexLocker lock(&self.mutex_);
            self.aid_.clear();
        }
        self.readTimer_.stop();
        self.awaitingAuthResult_ = false;
        if (!ok || port < 1 || port > 65535) {
            self.socket_->disconnectFromHost();
            self.onFailure(LineSocket::Failure::Error, QStringLiteral("invalid port \"%1\"").arg(portText));
            return;
        }
        if (refusePlain) {
            self.socket_->disconnectFromHost();
            {
                QMutexLocker lock(&self.mutex_);
                self.connected_ = false;
            }
            Log::info(QStringLiteral("refused a link without TLS to %1:%2: plain links are not allowed")
                          .arg(host, portText));
            self.postInternalError(kErrorPlainLinkRefused, QStringLiteral("the server offers no TLS"));
            return;
        }
        self.socket_->connectToHost(host, quint16(port), qint64(kConnectTimeoutSeconds) * 1000, tls);
    });
}

void QwShopProtocol::disconnect() {
    // Everything goes at once: a sign-in that follows sets its own user and
    // password before the socket queue has reached the close. The lines queued
    // before, such as a last "out", still leave under the closing session's id.
    {
        QMutexLocker lock(&mutex_);
        connected_ = false;
        if (!aid_.isEmpty()) {
            closingAid_ = aid_;
        }
        aid_.clear();
        user_.clear();
        signIn_.reset();
    }
    onSocketQueue([](QwShopProtocol& self) {
        {
            QMutexLocker lock(&self.mutex_);
            self.closingAid_.clear();
        }
        self.readTimer_.stop();
        self.awaitingAuthResult_ = false;
        self.socket_->disconnectFromHost();
    });
}

void QwShopProtocol::onConnect() {
    Log::info(QStringLiteral("【准备发送握手协议】"));
    auto model = std::make_shared<MessageModel>();
    auto body = std::make_shared<AuthSubMsgModel>();
    std::shared_ptr<const SessionFacts> facts;
    {
        QMutexLocker lock(&mutex_);
        connected_ = true;
        model->from->pin = user_;
        facts = signIn_;
    }
    if (!facts) {
        // Disconnected while connecting: nobody to sign in as.
        facts = std::make_shared<const SessionFacts>();
    }
    body->token = QwShopProtocolUtils::createLoginToken(facts->password);
    body->presence = presenceWord(facts->presence);
    body->dvc = facts->uuid;
    body->svt = facts->svt;
    body->loginToken = facts->loginToken;
    if (!facts->apnsToken.isEmpty()) {
        body->apnsToken = facts->apnsToken;
    }
    body->clientVersion = facts->version;
    body->clientType = facts->authClientType;
    body->ext = facts->authExt;
    body->versionCheck = facts->authVersionCheck;
    body->clientLocalIp = facts->clientLocalIp;
    model->type = QStringLiteral("auth");
    model->to->pin = setting(kServerIdentitySetting, kDefaultServerName);
    model->subMsgModel = body;
    sendMessageModel(model, kAuthReplyTimeoutSeconds, true);
}

QString QwShopProtocol::sendMessageModel(const std::shared_ptr<MessageModel>& model, double timeout,
                                         bool asyncrecv, MessageModelDispatcher::ReplyBlock block,
                                         int replyTimeoutSeconds, const QString& chosenId) {
    // The trace of every line is for debugging: it is built only when it is kept.
    QString trace;
    QString* traced = LogLevel::enabled(LogLevel::Debug) ? &trace : nullptr;
    const QByteArray line = chosenId.isEmpty() ? model->toLine(traced) : model->toLine(chosenId, traced);
    const QString messageId = model->messageId;
    if (replyTimeoutSeconds > 0) {
        dispatcher_.add(messageId, std::move(block), replyTimeoutSeconds);
    }
    const double readTimeout = asyncrecv ? timeout : 0;
    onSocketQueue([type = model->type, aid = model->aid, line, trace, readTimeout](QwShopProtocol& self) {
        self.writeLine(type, aid, line, trace, readTimeout);
    });
    return messageId;
}

void QwShopProtocol::writeLine(const QString& type, const QString& aid, const QByteArray& line,
                               const QString& trace, double readTimeout) {
    bool ofThisSession;
    {
        QMutexLocker lock(&mutex_);
        ofThisSession = !aid.isEmpty() && (aid == aid_ || aid == closingAid_);
    }
    // The line must belong to the session that is signed in now, or to the one
    // closing behind it: one built before sign-in, or for an earlier connection,
    // stays here.
    if (type != QLatin1String("auth") && !ofThisSession) {
        Log::info(QStringLiteral("Aid = 0 不发送消息:【TCP发送消息】\n 【(--begin)】 %1 \n 【(--end)】")
                      .arg(trace.isEmpty() ? traceText(line) : trace));
        return;
    }
    if (LogLevel::enabled(LogLevel::Debug)) {
        LogLevel::debug(QStringLiteral("【TCP发送消息】\n 【(--begin)】 %1 \n 【(--end)】")
                            .arg(trace.isEmpty() ? traceText(line) : trace));
    }
    socket_->write(line);
    if (type == QLatin1String("auth")) {
        awaitingAuthResult_ = true;
    }
    if (readTimeout > 0) {
        const auto ms = qint64(readTimeout * 1000);
        startReadTimer(ms, ms);
    }
}

void QwShopProtocol::startReadTimer(qint64 intervalMs, qint64 totalMs) {
    const quint64 round = ++readRound_;
    readTimer_.start(intervalMs, false, [weak = weak_from_this(), round, totalMs] {
        if (auto self = weak.lock()) {
            self->onSocketQueue([round, totalMs](QwShopProtocol& s) {
                if (round != s.readRound_) {
                    return;
                }
                // The wait goes on, doubled; the connection stays up.
                s.startReadTimer(totalMs, totalMs * 2);
                Log::info(QStringLiteral("【TCP超时】time out"));
                s.postInternalError(kErrorTimeout, QStringLiteral("time out"));
            });
        }
    });
}

std::shared_ptr<MessageModel> QwShopProtocol::readLine(const QByteArray& received) {
    const QByteArray line = decodeLine(received);
    // The trace of every line is for debugging: it is built only when it is kept.
    if (LogLevel::enabled(LogLevel::Debug)) {
        LogLevel::debug(QStringLiteral("【TCP接收到数据】【(begin)】\n%1【(end)】").arg(traceText(line)));
    }
    // Read in place where it can be: only the line's own text tells a number just past the 64-bit range
    // from the last one inside it.
    return MessageModel::fromLine(line);
}

void QwShopProtocol::onLine(const QByteArray& received) {
    std::shared_ptr<MessageModel> model = readLine(received);
    if (model->type == QLatin1String("auth_result") && !model->refused()) {
        const QString pin = model->to ? model->to->pin : QString();
        // A reply outside a sign-in, or one that names no session, would end the
        // session that runs: every later line would stay unsent. It changes
        // nothing, and a sign-in waiting for its reply keeps waiting (and times out).
        if (!awaitingAuthResult_ || model->aid.isEmpty() || pin.isEmpty()) {
            Log::info(QStringLiteral("ignored an \"auth_result\" %1")
                          .arg(awaitingAuthResult_ ? QStringLiteral("without a session id or user")
                                                   : QStringLiteral("outside a sign-in")));
            return;
        }
        awaitingAuthResult_ = false;
        QMutexLocker lock(&mutex_);
        aid_ = model->aid;
        user_ = pin;
    }
    ++readRound_;
    readTimer_.stop();
    dispatcher_.post(model, received.size());
}

void QwShopProtocol::onFailure(LineSocket::Failure failure, const QString& reason) {
    ++readRound_;
    readTimer_.stop();
    if (failure == LineSocket::Failure::TimedOut) {
        Log::info(QStringLiteral("【TCP超时】time out"));
        postInternalError(kErrorTimeout, QStringLiteral("time out"));
        return;
    }
    Log::info(
        QStringLiteral("【TCP接收错误】-->< nErrorCode: %1 error msg: %2\n").arg(kErrorSocket).arg(reason));
    awaitingAuthResult_ = false;
    {
        QMutexLocker lock(&mutex_);
        aid_.clear();
        connected_ = false;
    }
    postInternalError(kErrorSocket, reason);
}

void QwShopProtocol::postInternalError(int code, const QString& desc) {
    auto model = std::make_shared<MessageModel>();
    model->type = QStringLiteral("client_internal_error");
    auto body = std::make_shared<ClientInternalErrorSubMsg>();
    body->code = code;
    body->desc = desc;
    model->subMsgModel = body;
    dispatcher_.post(model);
}

namespace {
// Whether "#xD" stands anywhere in the line; memchr finds the few "#" of a line faster than a search for
// the whole code.
bool hasBreakCode(QByteArrayView line) {
    for (qsizetype at = line.indexOf('#'); at >= 0; at = line.indexOf('#', at + 1)) {
        if (line.sliced(at).startsWith("#xD")) {
            return true;
        }
    }
    return false;
}
} // namespace

QByteArray QwShopProtocol::decodeLine(const QByteArray& line) {
    // Most lines carry no break code: such a line is handed back as it is (shared, not copied), less
    // its leading "#".
    if (!hasBreakCode(line)) {
        return line.startsWith('#') ? line.sliced(1) : line;
    }
    QByteArray out;
    out.reserve(line.size());
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && i + 2 < line.size() && line[i + 1] == 'x' && line[i + 2] == 'D') {
            // A raw line feed is not allowed inside a JSON string; its escape keeps the break.
            out.append(inString ? QByteArrayView("\\n") : QByteArrayView("\n"));
            escaped = false;
            i += 2;
            continue;
        }
        const char c = line[i];
        out.append(c);
        if (escaped) {
            escaped = false;
        } else if (inString && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            inString = !inString;
        }
    }
    if (out.startsWith('#')) {
        out.remove(0, 1);
    }
    return out;
}

QString QwShopProtocol::traceText(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QStringLiteral("(unreadable line of %1 bytes)").arg(line.size());
    }
    return traceText(document.object());
}

QString QwShopProtocol::traceText(const QJsonObject& object) {
    JsonLineWriter writer(true);
    writer.value(object);
    QString trace = writer.trace();
    if (trace.size() <= kTraceLimit) {
        return trace;
    }
    // Never half a surrogate pair at the cut.
    const qsizetype cut = trace.at(kTraceLimit - 1).isHighSurrogate() ? kTraceLimit - 1 : kTraceLimit;
    const qsizetype rest = trace.size() - cut;
    trace.truncate(cut);
    trace.squeeze();
    return trace + QStringLiteral("…(%1 more characters)").arg(rest);
}

QString QwShopProtocol::username() const {
    QMutexLocker lock(&mutex_);
    return user_;
}

QString QwShopProtocol::serverAddr() const {
    QMutexLocker lock(&mutex_);
    return serverAddr_;
}

QString QwShopProtocol::serverPort() const {
    QMutexLocker lock(&mutex_);
    return serverPort_;
}

QString QwShopProtocol::aid() const {
    QMutexLocker lock(&mutex_);
    return aid_;
}

bool QwShopProtocol::connected() const {
    QMutexLocker lock(&mutex_);
    return connected_;
}

std::shared_ptr<const SessionFacts> QwShopProtocol::signInFacts() const {
    QMutexLocker lock(&mutex_);
    return signIn_;
}
