/*
 * Maps the session message bodies to JSON, mostly through tables that pair a key with a member.
 * QW_TABLE_BODY binds a table to its class, so one row serves both reading and writing unless its
 * extra arguments limit it to one direction. The "server_msg" body is read by hand because its
 * text can arrive under either of two keys, but it is still written from its table.
 */
#include "protocol/SessionBodies.h"

#include "protocol/BodyFields.h"
#include "protocol/MessageModel.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

using Auth = AuthSubMsgModel;
// The key of each row is the spelling used in the message, so renaming a member is harmless while
// changing a key alters what is sent. The false on versionCheck keeps it from being read, and
// Out::WhenTrue leaves the key out while the flag is false.
const Field<Auth> authFields[] = {
    {"token"_L1, &Auth::token},
    {"versionCheck"_L1, &Auth::versionCheck, false, Out::WhenTrue},
    {"clientVersion"_L1, &Auth::clientVersion},
    {"clientType"_L1, &Auth::clientType},
    {"clientKind"_L1, &Auth::clientKind},
    {"clientLocalIp"_L1, &Auth::clientLocalIp},
    {"presence"_L1, &Auth::presence},
    {"apnsToken"_L1, &Auth::apnsToken},
    {"os"_L1, &Auth::os},
    {"netType"_L1, &Auth::netType},
    {"cr"_L1, &Auth::cr},
    {"ext"_L1, &Auth::ext},
    {"dvc"_L1, &Auth::dvc},
    {"svt"_L1, &Auth::svt},
    {"loginToken"_L1, &Auth::loginToken},
};

using AuthResult = AuthResultSubMsgModel;
// The code is text here, unlike the integer codes of the failure, server message, internal error
// and session check bodies.
const Field<AuthResult> authResultFields[] = {
    {"logintime"_L1, &AuthResult::logintime},
    {"code"_L1, &AuthResult::code},
    {"waiterType"_L1, &AuthResult::waiterType},
    {"waiterLevel"_L1, &AuthResult::waiterLevel},
    {"obxAccessKey"_L1, &AuthResult::obxAccessKey},
    {"obxSecretKey"_L1, &AuthResult::obxSecretKey},
    {"obxHost"_L1, &AuthResult::obxHost},
    {"obxFileBucketName"_L1, &AuthResult::obxFileBucketName},
    {"obxImgBucketName"_L1, &AuthResult::obxImgBucketName},
};

using In = InSubMsgModel;
// The two directions carry different keys: the rows with false are sent but not read, so a reply
// cannot change t or v, and the rows with Out::Never are read but not sent. Only s goes both ways.
const Field<In> inFields[] = {
    {"s"_L1, &In::s},
    {"t"_L1, &In::t, false},
    {"v"_L1, &In::v, false},
    {"ak"_L1, &In::ak, true, Out::Never},
    {"sk"_L1, &In::sk, true, Out::Never},
    {"h"_L1, &In::h, true, Out::Never},
};

const Field<ACKSubModel> ackFields[] = {
    {"type"_L1, &ACKSubModel::type},
};

using Failure = FailureSubMsgModel;
const Field<Failure> failureFields[] = {
    {"code"_L1, &Failure::code},
    {"msg"_L1, &Failure::msg},
    {"type"_L1, &Failure::type},
};

using ServerMsg = ServerMsgSubMsgModel;
const Field<ServerMsg> serverMsgFields[] = {
    {"code"_L1, &ServerMsg::code},
    {"msgtext"_L1, &ServerMsg::msgtext},
    {"type"_L1, &ServerMsg::type},
};

using InternalError = ClientInternalErrorSubMsg;
const Field<InternalError> internalErrorFields[] = {
    {"code"_L1, &InternalError::code},
    {"desc"_L1, &InternalError::desc},
};

using CheckAid = CheckAidSubMsgModel;
const Field<CheckAid> checkAidFields[] = {
    {"code"_L1, &CheckAid::code},
    {"aid"_L1, &CheckAid::aid},
};

// The key has an underscore here, while "auth" carries its token under "apnsToken"; the two
// spellings are not interchangeable.
const Field<SetApnsTokenSubMsgModel> setApnsTokenFields[] = {
    {"apns_token"_L1, &SetApnsTokenSubMsgModel::apnsToken},
};

const Field<SetPushApnsSubMsgModel> setPushApnsFields[] = {
    {"push_apns"_L1, &SetPushApnsSubMsgModel::pushApns},
};

} // namespace

// These values are taken once, when the body is made: the application version and the waiter kind
// must be set before then, and a later change does not reach an existing body.
AuthSubMsgModel::AuthSubMsgModel()
    : clientVersion(QCoreApplication::applicationVersion()),
      clientType(MessageModel::yqWaiter() ? u"mvk_ios"_s : u"pop_ios"_s), clientKind(u"waiter"_s),
      os(u"ios"_s) {}

// Each line supplies serialize() and deserialize() for its class from the table. A new member is
// neither read nor sent until it has a row there.
QW_TABLE_BODY(AuthSubMsgModel, authFields)
QW_TABLE_BODY(AuthResultSubMsgModel, authResultFields)
QW_TABLE_BODY(InSubMsgModel, inFields)
QW_TABLE_BODY(ACKSubModel, ackFields)
QW_TABLE_BODY(FailureSubMsgModel, failureFields)
QW_TABLE_BODY(ClientInternalErrorSubMsg, internalErrorFields)
QW_TABLE_BODY(CheckAidSubMsgModel, checkAidFields)
QW_TABLE_BODY(SetApnsTokenSubMsgModel, setApnsTokenFields)
QW_TABLE_BODY(SetPushApnsSubMsgModel, setPushApnsFields)

void ServerMsgSubMsgModel::serialize(const QJsonValue& body) {
    // Anything but an object leaves the fields as they were.
    if (!body.isObject())
        return;
    FieldReader reader(body.toObject());
    reader.integer("code"_L1, code);
    // The choice goes by the key's presence, not its content: with both keys present "msgtext"
    // wins, even when its text is empty. A body {"code": 5, "msg": "x"} gives msgtext "x", which
    // deserialize() then writes under "msgtext".
    reader.text(reader.contains("msgtext"_L1) ? "msgtext"_L1 : "msg"_L1, msgtext);
    reader.text("type"_L1, type);
}

QJsonValue ServerMsgSubMsgModel::deserialize() const {
    return writeFields(*this, serverMsgFields);
}
