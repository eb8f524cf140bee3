#pragma once

#include "protocol/SubMessageModel.h"

#include <QString>

// Bodies of sign-in, presence-and-version, acknowledgement, errors, session check and push settings.

// "auth": written when the connection opens.
class AuthSubMsgModel : public SubMessageModel {
public:
    // clientVersion = the application version, clientType = "mvk_ios" for waiters ("pop_ios" otherwise),
    // clientKind = "waiter", os = "ios".
    AuthSubMsgModel();
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString token;             // the login-token cipher text of the password
    bool versionCheck = false; // written only when true
    QString clientVersion;
    QString clientType;
    QString clientKind;
    QString clientLocalIp;
    QString presence; // "chat", "busy", "dnd" or "away"
    QString apnsToken;
    QString os;
    QString netType;
    QString cr;
    QString ext;
    QString dvc; // device id
    QString svt;
    QString loginToken; // the login-token service's token
};

// "auth_result": the session id and pin come in the envelope.
class AuthResultSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString logintime;
    QString code;
    QString waiterType;
    QString waiterLevel;
    QString obxAccessKey;
    QString obxSecretKey;
    QString obxHost;
    QString obxFileBucketName;
    QString obxImgBucketName;
};

// "in": presence and version.
class InSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    qint64 s = 1;            // read and written
    qint64 t = 3;            // written only
    QString v = "ios-1.0.0"; // written only
    QString ak;              // read only
    QString sk;              // read only
    QString h;               // read only
};

// "ack": the acknowledged message's id, number and time travel in the envelope.
class ACKSubModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString type; // type text of the acknowledged message
};

// "failure": the server's refusal of a request.
class FailureSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    qint64 code = 0;
    QString msg;
    QString type; // type text of the refused request
};

// "server_msg": a message from the server about the session.
class ServerMsgSubMsgModel : public SubMessageModel {
public:
    // "msgtext" when that key is present, otherwise "msg".
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    qint64 code = 0;
    QString msgtext;
    QString type;
};

// "client_internal_error": the local message through which the session reports socket failures.
class ClientInternalErrorSubMsg : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    qint64 code = 0;
    QString desc;
};

// "check_aid" as received; the outgoing one has no body.
class CheckAidSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    qint64 code = 0;
    QString aid;
};

// "set_apns_token": {"apns_token"}, an empty object without a token.
class SetApnsTokenSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString apnsToken;
};

// "set_push_apns": {"push_apns": true or false}, always.
class SetPushApnsSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    bool pushApns = false;
};
