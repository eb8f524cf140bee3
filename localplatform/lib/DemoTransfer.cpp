#include "DemoTransfer.h"

#include "DemoShop.h"
#include "MessageServer.h"
#include "platform/dispatch/Clock.h"

#include <QHash>
#include <QJsonObject>

namespace {

struct Answers {
    int code = 1;
    QString msg = QStringLiteral("转接成功");
    QHash<QString, int> presence;
    // Server numbers of the transfer results, apart from the chat messages' own.
    qint64 nextMid = 900000001;
};

Answers& answers() {
    static Answers state;
    return state;
}

QJsonObject bodyOf(const QJsonObject& request) {
    return request.value(QStringLiteral("body")).toObject();
}

QJsonObject fromServer() {
    return QJsonObject{{QStringLiteral("pin"), QLatin1String(DemoShop::kServerPin)},
                       {QStringLiteral("app"), QLatin1String(DemoShop::kMateApp)}};
}

void answerTransfer(MessageServerConnection& connection, const QJsonObject& request) {
    const QJsonObject asked = bodyOf(request);
    Answers& state = answers();
    QJsonObject result{{QStringLiteral("code"), state.code},
                       {QStringLiteral("customer"), asked.value(QStringLiteral("customer"))},
                       {QStringLiteral("appId"), asked.value(QStringLiteral("cappId"))}};
    if (!state.msg.isEmpty()) {
        result.insert(QStringLiteral("msg"), state.msg);
    }
    connection.reply(request,
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("chat_transfer_result")},
                                 {QStringLiteral("ver"), QStringLiteral("4.1")},
                                 {QStringLiteral("mid"), state.nextMid++},
                                 {QStringLiteral("datetime"),
                                  Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                                 {QStringLiteral("from"), fromServer()},
                                 {QStringLiteral("body"), result}});
}

} // namespace

QJsonArray DemoTransfer::consultGroups() {
    return {QJsonObject{{QStringLiteral("name"), QStringLiteral("售前咨询组")}, {QStringLiteral("id"), 501}},
            QJsonObject{{QStringLiteral("name"), QStringLiteral("售后咨询组")}, {QStringLiteral("id"), 502}}};
}

void DemoTransfer::setTransferAnswer(int code, const QString& msg) {
    answers().code = code;
    answers().msg = msg;
}

void DemoTransfer::setPresence(const QString& pin, int presence) {
    answers().presence.insert(pin, presence);
}

void DemoTransfer::reset() {
    const qint64 nextMid = answers().nextMid;
    answers() = Answers{};
    answers().nextMid = nextMid;
}

void DemoTransfer::install(MessageServer& server) {
    server.answer(QStringLiteral("chat_get_transfer_group"), QStringLiteral("chat_get_transfer_group"),
                  consultGroups());
    for (const char* type : {"chat_transfer_partern", "chat_transfer_group"}) {
        server.setHandler(QLatin1String(type), answerTransfer);
    }
    server.setHandler(
        QStringLiteral("status_sub"), [](MessageServerConnection& connection, const QJsonObject& request) {
            QJsonArray users;
            for (const QJsonValue& item : request.value(QStringLiteral("body")).toArray()) {
                const QString pin = item.toObject().value(QStringLiteral("uid")).toString();
                const auto known = answers().presence.constFind(pin);
                if (known != answers().presence.cend()) {
                    users.append(
                        QJsonObject{{QStringLiteral("pin"), pin},
                                    {QStringLiteral("app"), item.toObject().value(QStringLiteral("app"))},
                                    {QStringLiteral("status"), QString::number(*known)},
                                    {QStringLiteral("ct"), QStringLiteral("mobile")}});
                }
            }
            connection.reply(request, QStringLiteral("status"), users);
        });
}
