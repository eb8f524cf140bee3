#pragma once

#include "protocol/CRijndael.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>

#include <algorithm>

// An agent's client of the message server at the line level: signs in as the agent, keeps every line
// it is sent and acknowledges nothing.
class AgentLink {
public:
    AgentLink(quint16 port, const QString& pin, const QString& password) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            while (socket.canReadLine()) {
                lines.append(QJsonDocument::fromJson(socket.readLine()).object());
            }
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        const QJsonObject auth{
            {QStringLiteral("type"), QStringLiteral("auth")},
            {QStringLiteral("id"), QStringLiteral("a1")},
            {QStringLiteral("from"),
             QJsonObject{{QStringLiteral("pin"), pin}, {QStringLiteral("app"), QStringLiteral("vu.ruvozi")}}},
            {QStringLiteral("body"),
             QJsonObject{{QStringLiteral("token"), CRijndael::EncryptString2(password.toUtf8(), false)}}}};
        socket.write(QJsonDocument(auth).toJson(QJsonDocument::Compact) + '\n');
    }
    // The mids of the chat messages received, in order.
    QList<qint64> mids() const {
        QList<qint64> found;
        for (const QJsonObject& line : lines) {
            if (line.value(QStringLiteral("type")) == QStringLiteral("chat_message")) {
                found.append(line.value(QStringLiteral("mid")).toInteger());
            }
        }
        return found;
    }
    bool signedIn() const {
        return std::any_of(lines.cbegin(), lines.cend(), [](const QJsonObject& line) {
            return line.value(QStringLiteral("type")) == QStringLiteral("auth_result");
        });
    }

    QTcpSocket socket;
    QList<QJsonObject> lines;
};
