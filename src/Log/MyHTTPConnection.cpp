#include "Log/MyHTTPConnection.h"

#include "Log/ConsoleGuard.h"
#include "Log/InspectorOverlay.h"
#include "Log/QWBaseHTML.h"
#include "Log/QWCDDBManager.h"
#include "Log/QWConsole.h"
#include "Log/Sandbox.h"
#include "LogicManager/TrackerManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/store/PrivateFiles.h"
#include "platform/ui/Window.h"

#include <QBuffer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QWidget>

#include <nettle/memops.h>

#include <memory>

namespace {

const QString kDynamic = QStringLiteral("/dynamic_debug");
const QString kScreenFile = QStringLiteral("screen.png");
const QStringList kLevels{QStringLiteral("all"), QStringLiteral("trace"), QStringLiteral("warning"),
                          QStringLiteral("error")};
// The address of the test message server that the configuration form names (a setting; none by default).
const char* const kTestServerSettingKey = "ConsoleTestServer";

// Compares in time that depends on the lengths only, not on where the texts differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && memeql_sec(a.constData(), b.constData(), size_t(a.size())) != 0;
}

QString decoded(QString text) {
    text.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(text.toUtf8());
}

std::unique_ptr<HTML_INPUT> hiddenInput(const QString& field, const QString& value) {
    auto input = HTML_INPUT::createTextInputName(field, QString(), value);
    input->setStyle(QStringLiteral("hidden"), QStringLiteral("YES"));
    return input;
}

QString pageText(std::unique_ptr<HTML_HEAD> head, std::unique_ptr<HTML_BODY> body) {
    auto root = HTML_XHTML::createXHTML();
    root->addChild(std::move(head));
    root->addChild(std::move(body));
    return root->createHTML();
}

QString screenPath() {
    return Sandbox::tmpPath() + u'/' + kScreenFile;
}

QString rowStyle(const LogRecord& record) {
    QString style;
    if (record.content.contains(QStringLiteral("系统启动"))) {
        style = QStringLiteral("color:Green;font-size:20px;");
    }
    if (record.level == 1) {
        style = QStringLiteral("color:DarkRed;font-size:20px;");
    } else if (record.level == 2) {
        style = QStringLiteral("color:Red;font-size:20px;");
    }
    return style;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return "Method Not Allowed";
    }
}

} // namespace

MyHTTPConnection::MyHTTPConnection(QString token, QObject* parent)
    : QAbstractHttpServer(parent), token_(std::move(token)), logStore_(QWCDDBManager::sharedInstance()) {}

quint16 MyHTTPConnection::listenGuarded(const QHostAddress& address, quint16 port) {
    auto guard = std::make_unique<ConsoleGuard>(token_.toUtf8());
    if (!guard->listenGuarded(address, port)) {
        return 0;
    }
    const quint16 bound = guard->serverPort();
    bind(guard.release()); // the server takes it over
    return bound;
}

MyHTTPConnection::Parameters MyHTTPConnection::parseQuery(const QString& query) {
    Parameters parameters;
    for (const QString& piece : query.split(u'&')) {
        const QStringList parts = piece.split(u'=');
        if (parts.size() >= 2) {
            parameters.insert(decoded(parts[0]), decoded(parts[1]));
        }
    }
    return parameters;
}

int MyHTTPConnection::leadingInteger(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    bool ok = false;
    const qlonglong value = match.captured(1).toLongLong(&ok);
    if (!ok) { // more digits than fit: as far as it goes
        return match.captured(1).startsWith(u'-') ? std::numeric_limits<int>::min()
                                                  : std::numeric_limits<int>::max();
    }
    return int(
        std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool MyHTTPConnection::isServerAddress(const QString& address) {
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9]"
                       ")?)*(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch match = form.match(address);
    if (!match.hasMatch()) {
        return false;
    }
    const QString port = match.captured(1);
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

bool MyHTTPConnection::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    Answer answer;
    if (!head && request.method() != QHttpServerRequest::Method::Get) {
        answer = Answer{405, QByteArrayLiteral("Method Not Allowed"), "text/plain"};
    } else {
        const QByteArray given =
            request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
        if (!sameBytes(given, token_.toUtf8())) {
            answer = Answer{403, QByteArrayLiteral("Forbidden"), "text/plain"};
        } else {
            answer = route(request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
        }
    }
    if (head) {
        // The head of the answer a GET gets, without its body.
        socket->write(QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(answer.status) + ' ' +
                      reasonPhrase(answer.status) + QByteArrayLiteral("\r\nContent-Type: ") +
                      answer.mimeType + QByteArrayLiteral("\r\nContent-Length: ") +
                      QByteArray::number(answer.body.size()) + QByteArrayLiteral("\r\n\r\n"));
    } else {
        makeResponder(request, socket)
            .write(answer.body, answer.mimeType, QHttpServerResponder::StatusCode(answer.status));
    }
    if (answer.quitAfter) {
        // The process ends only once the whole answer has left, not from inside the request.
        auto quitOnce = std::make_shared<bool>(false);
        auto quitWhenSent = [socket, quitOnce] {
            if (!*quitOnce &&
                (socket->bytesToWrite() == 0 || socket->state() != QAbstractSocket::ConnectedState)) {
                *quitOnce = true;
                QMetaObject::invokeMethod(
                    socket, [] { QWConsole::quit(); }, Qt::QueuedConnection);
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, quitWhenSent);
        connect(socket, &QTcpSocket::disconnected, socket, quitWhenSent);
        quitWhenSent();
    }
    // One request per connection: the guard in front checked only this one's head.
    socket->disconnectFromHost();
    return true;
}

void MyHTTPConnection::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    socket->disconnectFromHost();
}

MyHTTPConnection::Answer MyHTTPConnection::route(const QByteArray& uri) {
    const QString text = QString::fromUtf8(uri);
    const qsizetype mark = text.indexOf(u'?');
    const QString path = mark < 0 ? text : text.left(mark);
    QString query = mark < 0 ? QString() : text.mid(mark + 1);
    if (const qsizetype second = query.indexOf(u'?'); second >= 0) {
        query.truncate(second);
    }
    if (path == kDynamic) {
        return dealDynamicUri(parseQuery(query));
    }
    if (path == u"/") {
        return page(GetRootDynomicHTML());
    }
    // The console serves its own file and nothing else below its folder.
    if (path == u'/' + kScreenFile) {
        QFile file(screenPath());
        if (file.open(QIODevice::ReadOnly)) {
            return Answer{200, file.readAll(), "image/png"};
        }
    }
    return notFound();
}

MyHTTPConnection::Answer MyHTTPConnection::dealDynamicUri(const Parameters& parameters) {
    const QString function = parameters.value(QStringLiteral("fuction"));
    if (function == u"captureScreen") {
        return captureScreen();
    }
    if (function == u"getLog") {
        return page(getLog(parameters));
    }
    if (function == u"clearLog") {
        return page(clearLog());
    }
    if (function == u"serverConfig") {
        return page(serverConfig());
    }
    if (function == u"submitServer") {
        return submitServer(parameters);
    }
    if (function == u"inspector") {
        return page(inspector());
    }
    return page(GetRootDynomicHTML());
}

MyHTTPConnection::Answer MyHTTPConnection::page(const QString& html) const {
    return Answer{200, html.toUtf8()};
}

MyHTTPConnection::Answer MyHTTPConnection::notFound() const {
    return Answer{404, QByteArrayLiteral("Not Found"), "text/plain"};
}

QString MyHTTPConnection::link(const QString& function) const {
    return QStringLiteral("%1?fuction=%2&token=%3").arg(kDynamic, function, token_);
}

QString MyHTTPConnection::GetRootDynomicHTML() const {
    auto head = std::make_unique<HTML_HEAD>();
    auto title = std::make_unique<HTML_TITLE>();
    title->text = QStringLiteral("title");
    head->addChild(std::move(title));
    auto body = std::make_unique<HTML_BODY>();
    auto* div = body->addChild(std::make_unique<HTML_DIV>());
    const QList<QPair<QString, QString>> links{
        {QStringLiteral("screen"), link(QStringLiteral("captureScreen"))},
        {QStringLiteral("log"), link(QStringLiteral("getLog"))},
        {QStringLiteral("serverConfig"), link(QStringLiteral("serverConfig"))},
        {QStringLiteral("inspector"), link(QStringLiteral("inspector"))}};
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (i > 0) {
            div->addChild(std::make_unique<HTML_BR>());
        }
        div->addChild(HTML_A::createXHTML(links[i].second, links[i].first));
    }
    return pageText(std::move(head), std::move(body));
}

MyHTTPConnection::Answer MyHTTPConnection::captureScreen() {
    QWidget* window = Window::mainWindow();
    if (window) {
        // One pixel per point, whatever the screen's scale.
        QImage image = window->grab().toImage();
        if (image.size() != window->size()) {
            image = image.scaled(window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") ||
            !store::writePrivateFile(screenPath(), png)) {
            Log::info(QStringLiteral("console: the screenshot could not be written"));
        }
    }
    return route(QStringLiteral("/%1").arg(kScreenFile).toUtf8());
}

QString MyHTTPConnection::getLog(const Parameters& parameters) {
    const QString level = parameters.value(QStringLiteral("level"), QStringLiteral("all"));
    const QString search = parameters.value(QStringLiteral("search"));
    const QString limitText = parameters.value(QStringLiteral("limit"), QStringLiteral("200"));

    LogFilter filter;
    int selected = 0;
    if (const qsizetype index = kLevels.indexOf(level); index > 0) {
        selected = int(index);
        filter.level = selected - 1;
    }
    filter.search = search;
    const int limitValue = leadingInteger(limitText);
    const int fetchLimit = limitText.isEmpty() ? 500 : limitValue;

    auto body = std::make_unique<HTML_BODY>();
    auto* top = body->addChild(std::make_unique<HTML_DIV>());
    auto* form = top->addChild(HTML_FORM::createFormWithAction(kDynamic, QStringLiteral("get")));
    form->addChild(hiddenInput(QStringLiteral("fuction"), QStringLiteral("getLog")));
    form->addChild(hiddenInput(QStringLiteral("token"), token_));
    form->addChild(HTML_INPUT::createSelectInputName(QStringLiteral("level"), QStringLiteral("日志等级"),
                                                     kLevels, selected));
    form->addChild(std::make_unique<HTML_BR>());
    form->addChild(
        HTML_INPUT::createTextInputName(QStringLiteral("search"), QStringLiteral("search"), search));
    form->addChild(HTML_INPUT::createTextInputName(QStringLiteral("limit"), QStringLiteral("limit"),
                                                   QString::number(limitValue)));
    form->addChild(std::make_unique<HTML_Submit>());
    top->addChild(HTML_A::createXHTML(link(QStringLiteral("clearLog")), QStringLiteral("clearLog")));
    top->addChild(std::make_unique<HTML_HR>());

    const std::optional<QList<LogRecord>> records = logStore_.getDataWithPredicate(filter, false, fetchLimit);
    for (const LogRecord& record : records.value_or(QList<LogRecord>())) {
        auto* row = body->addChild(std::make_unique<HTML_DIV>());
        row->text = record.content;
        if (const QString style = rowStyle(record); !style.isEmpty()) {
            row->setStyle(QStringLiteral("style"), style);
        }
        body->addChild(std::make_unique<HTML_BR>());
    }
    return pageText(std::make_unique<HTML_HEAD>(), std::move(body));
}

QString MyHTTPConnection::clearLog() {
    if (!logStore_.deleteAllObjects()) {
        Log::info(QStringLiteral("console: the log records could not be cleared"));
    }
    return getLog({});
}

QString MyHTTPConnection::serverConfig(const QString& error, const QString* typedAddress) {
    const std::optional<ServerConfig> stored = logStore_.getSingleDataWithPredicate();
    const bool checked = stored && stored->localServer;
    const QString address = typedAddress ? *typedAddress : (stored ? stored->serverip : QString());

    auto body = std::make_unique<HTML_BODY>();
    if (!error.isEmpty()) {
        auto message = std::make_unique<HTML_DIV>();
        message->text = error;
        body->addChild(std::move(message));
    }
    auto* form = body->addChild(HTML_FORM::createFormWithAction(kDynamic, QStringLiteral("get")));
    form->addChild(hiddenInput(QStringLiteral("fuction"), QStringLiteral("submitServer")));
    form->addChild(hiddenInput(QStringLiteral("token"), token_));
    form->addChild(HTML_INPUT::createCheckBoxInputName(QStringLiteral("localServer"),
                                                       QStringLiteral("localServer"), checked));
    form->addChild(std::make_unique<HTML_BR>());
    form->addChild(
        HTML_INPUT::createTextInputName(QStringLiteral("serverip"), QStringLiteral("serverip"), address));
    form->addChild(std::make_unique<HTML_BR>());
    auto* hint = form->addChild(std::make_unique<HTML_DIV>());
    hint->text = QStringLiteral("测试服务器地址:") +
                 UserDefaults::standardUserDefaults().stringForKey(QLatin1String(kTestServerSettingKey));
    form->addChild(std::make_unique<HTML_BR>());
    form->addChild(std::make_unique<HTML_Submit>());
    return pageText(std::make_unique<HTML_HEAD>(), std::move(body));
}

MyHTTPConnection::Answer MyHTTPConnection::submitServer(const Parameters& parameters) {
    const QString address = parameters.value(QStringLiteral("serverip"));
    const bool local = parameters.value(QStringLiteral("localServer")) == u"on" && !address.isEmpty();
    if (local && !isServerAddress(address)) {
        return page(serverConfig(QStringLiteral("服务器地址无效"), &address));
    }
    ServerConfig config = logStore_.getSingleDataWithPredicate().value_or(ServerConfig{});
    QString message;
    if (local) {
        config = ServerConfig{true, address};
        message = QStringLiteral("配置连接测试服务器成功,重启程序,ip为:%1").arg(address);
    } else {
        config.localServer = false;
        message = QStringLiteral("配置连接线上服务器成功,重启程序");
    }
    const bool saved = logStore_.saveToDB(config);
    if (saved) {
        TrackerManager::sharedTrackerManager().clearTraker();
    } else {
        message = QStringLiteral("保存失败");
    }
    auto body = std::make_unique<HTML_BODY>();
    body->addChild(std::make_unique<HTML_DIV>())->text = message;
    Answer answer = page(pageText(std::make_unique<HTML_HEAD>(), std::move(body)));
    answer.quitAfter = saved;
    return answer;
}

QString MyHTTPConnection::inspector() {
    if (QWidget* window = Window::mainWindow()) {
        InspectorOverlay::toggle(window);
    }
    return GetRootDynomicHTML();
}
