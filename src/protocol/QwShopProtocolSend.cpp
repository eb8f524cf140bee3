// The send operations of QwShopProtocol, one per message the client sends.
#include "protocol/QwShopProtocol.h"

#include "protocol/MessageModel.h"
#include "protocol/NoticeBodies.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"
#include "protocol/TransferBodies.h"

// Turns client operations into lines for the message server. An operation fills a typed body where
// its message has one, wraps it in an envelope stamped with the current session id and user, and
// passes both to one of two exits: send() for messages whose answer is not waited for here,
// request() for those with a block. Both exits end in sendMessageModel(), which assigns the
// message id and queues the line. Chat messages with a typed content share one more step, which
// picks the colleague or customer form. The only state read here is the session id, user and
// sign-in facts, under mutex_.
std::shared_ptr<MessageModel> QwShopProtocol::envelope(const QString& type, const QString& toPin,
                                                       const QString& toApp) const {
    auto model = std::make_shared<MessageModel>();
    {
        // Id and user are read under one lock, so an envelope cannot pair the id of one session
        // with the user of another when login() or disconnect() runs on another thread.
        QMutexLocker lock(&mutex_);
        // The id is fixed when the envelope is built, not when the line is written. An envelope
        // built before a session change therefore still carries the earlier id.
        model->aid = aid_;
        model->from->pin = user_;
    }
    model->type = type;
    // The test is for a null string, not an empty one. The default argument QString() is null and
    // leaves the model's own value in place, while an empty but non-null pin such as
    // QStringLiteral("") is still assigned.
    if (!toPin.isNull()) {
        model->to->pin = toPin;
    }
    if (!toApp.isNull()) {
        model->to->app = toApp;
    }
    return model;
}

// Exit for messages sent without a reply block. A null body is normal for messages that consist of
// their type alone. The answered id is the caller's messageId when one was given, otherwise the
// new one made by sendMessageModel().
QString QwShopProtocol::send(const std::shared_ptr<MessageModel>& model,
                             std::shared_ptr<SubMessageModel> body, const QString& messageId) {
    model->subMsgModel = std::move(body);
    // With asyncrecv false no wait for the next line is started, so a server that stays silent
    // causes no internal error 15 for this message.
    return sendMessageModel(model, 0, false, {}, 0, messageId);
}

// Exit for messages whose reply goes to a block. It takes no message id, so a new one is made for
// each request, and the reply is matched to the block under that id. The id is not returned,
// because the block is the caller's only link to the reply.
void QwShopProtocol::request(const std::shared_ptr<MessageModel>& model,
                             std::shared_ptr<SubMessageModel> body, Block block, int timeoutSeconds) {
    model->subMsgModel = std::move(body);
    // The 0 is the time-out for awaiting the next line, which is unused as asyncrecv is false. The
    // limit on the reply is the last argument, timeoutSeconds, 30 unless the caller passes
    // another.
    sendMessageModel(model, 0, false, std::move(block), timeoutSeconds);
}

// Session and presence.

void QwShopProtocol::sendIn(qint64 s) {
    auto body = std::make_shared<InSubMsgModel>();
    body->s = s;
    {
        // The lock must end with this scope. envelope() below locks the same mutex_, and a QMutex
        // is not recursive, so holding it across that call would deadlock the thread.
        QMutexLocker lock(&mutex_);
        // signIn_ is null when no sign-in was asked for since the last disconnect(). The version
        // is then a null string and the message is still handed on.
        body->v = signIn_ ? signIn_->version : QString();
    }
    send(envelope(QStringLiteral("in")), body);
}

void QwShopProtocol::sendOut() {
    send(envelope(QStringLiteral("out")));
}

void QwShopProtocol::sendClientHeartBeat() {
    send(envelope(QStringLiteral("client_heartbeat")));
}

void QwShopProtocol::sendReconnect() {
    send(envelope(QStringLiteral("reconnect")));
}

void QwShopProtocol::sendCheckAid(const QString&) {
    send(envelope(QStringLiteral("check_aid")));
}

void QwShopProtocol::sendPushUnread() {
    send(envelope(QStringLiteral("push_unread")));
}

void QwShopProtocol::sendWaiterStatusSwitch(qint64 status) {
    auto body = std::make_shared<WaiterStatusSwitchSubMsgModel>();
    body->s = status;
    send(envelope(QStringLiteral("waiter_status_switch")), body);
}

void QwShopProtocol::sendSetApnsToken(const QString& apnsToken) {
    auto body = std::make_shared<SetApnsTokenSubMsgModel>();
    body->apnsToken = apnsToken;
    send(envelope(QStringLiteral("set_apns_token")), body);
}

void QwShopProtocol::sendSetPushApns(bool pushApns) {
    auto body = std::make_shared<SetPushApnsSubMsgModel>();
    body->pushApns = pushApns;
    send(envelope(QStringLiteral("set_push_apns")), body);
}

void QwShopProtocol::getUserInfo() {
    send(envelope(QStringLiteral("get_user_info")));
}

void QwShopProtocol::sendGetWaiterInfo() {
    send(envelope(QStringLiteral("get_waiter_info")));
}

void QwShopProtocol::sendStatus(const QList<StatusUserItem>& users) {
    auto body = std::make_shared<StatusSubMsgModel>();
    body->users = users;
    send(envelope(QStringLiteral("status")), body);
}

void QwShopProtocol::sendStatusSub(const QList<StatusSubItem>& statusList) {
    auto body = std::make_shared<StatusSubSubMsgModel>();
    body->statusList = statusList;
    send(envelope(QStringLiteral("status_sub")), body);
}

// Sends the same type and body as the overload without a block, but registers the block for the
// reply and waits up to 30 seconds for it.
void QwShopProtocol::sendStatusSub(const QList<StatusSubItem>& statusList, Block block) {
    auto body = std::make_shared<StatusSubSubMsgModel>();
    body->statusList = statusList;
    request(envelope(QStringLiteral("status_sub")), body, std::move(block));
}

// Adds nothing to the plain status subscription and so keeps its 30 second limit. The shorter 8
// second limit applies to getTransGroup().
void QwShopProtocol::sendStatusSubForTransfer(const QList<StatusSubItem>& statusList, Block block) {
    sendStatusSub(statusList, std::move(block));
}

// Chat messages.

QString QwShopProtocol::sendChatMessage(const QString& pin, const QString& appId, const QString& bodyType,
                                        std::shared_ptr<RealChatMessage> content,
                                        const std::optional<ChatInfo>& chatinfo, bool isMate,
                                        const QString& messageId) {
    const QString type = isMate ? QStringLiteral("staff_message") : QStringLiteral("chat_message");
    auto body = std::make_shared<ChatMessageSubMsgModel>();
    body->type = bodyType;
    body->realChatMessage = std::move(content);
    body->chatinfo = chatinfo;
    // The recipient goes into the envelope's "to" part, not into the body. A null messageId passes
    // through unchanged and leads to a new id.
    return send(envelope(type, pin, appId), body, messageId);
}

QString QwShopProtocol::sendTextChatMessage(const QString& pin, const QString& appId, const QString& content,
                                            const QString& style, const std::optional<ChatInfo>& chatinfo,
                                            bool isMate, qint64 msgType, const QString& messageId) {
    auto text = std::make_shared<TextChatMessage>();
    text->content = content;
    text->style = style;
    // The caller's msgType travels inside the text content, apart from the body type "text" and
    // the envelope type.
    text->mt = msgType;
    return sendChatMessage(pin, appId, QStringLiteral("text"), text, chatinfo, isMate, messageId);
}

QString QwShopProtocol::sendPictureChatMessage(const QString& pin, const QString& appId, const QString& url,
                                               quint64 width, quint64 height, const QString& thumbnail,
                                               const std::optional<ChatInfo>& chatinfo, bool isMate,
                                               const QString& messageId) {
    auto picture = std::make_shared<PictureChatMessage>();
    picture->url = url;
    picture->width = width;
    picture->height = height;
    picture->thumbnail = thumbnail;
    return sendChatMessage(pin, appId, QStringLiteral("image"), picture, chatinfo, isMate, messageId);
}

QString QwShopProtocol::sendLinkChatMessage(const QString& pin, const QString& appId, const QString& url,
                                            const QString& title, const QString& desc,
                                            const std::optional<ChatInfo>& chatinfo, bool isMate,
                                            const QString& messageId) {
    auto link = std::make_shared<LinkChatMessage>();
    link->url = url;
    link->title = title;
    link->desc = desc;
    return sendChatMessage(pin, appId, QStringLiteral("link"), link, chatinfo, isMate, messageId);
}

QString QwShopProtocol::sendVoiceChatMessage(const QString& pin, const QString& appId, const QString& url,
                                             qint64 duration, const QString& format,
                                             const std::optional<ChatInfo>& chatinfo, bool isMate) {
    auto voice = std::make_shared<VoiceChatMessage>();
    voice->url = url;
    voice->duration = duration;
    voice->format = format;
    // This send takes no id from its caller, so the answered id is always a newly made one.
    return sendChatMessage(pin, appId, QStringLiteral("voice"), voice, chatinfo, isMate);
}

void QwShopProtocol::sendFileChatMessage(const QString& pin, const QString& appId, const QString& url,
                                         const QString& fileType, const QString& md5, qint64 size,
                                         const QString& name, const QString& desc,
                                         const std::optional<ChatInfo>& chatinfo, bool isMate) {
    auto file = std::make_shared<FileChatMessage>();
    file->url = url;
    file->fileType = fileType;
    file->md5 = md5;
    file->size = size;
    file->name = name;
    file->desc = desc;
    // The message id is dropped here, so a caller cannot match a later acknowledgement to this
    // file message by id.
    sendChatMessage(pin, appId, QStringLiteral("file"), file, chatinfo, isMate);
}

void QwShopProtocol::sendVideoChatMessage(const QString& pin, const QString& appId, const QString& url,
                                          const QString& thumbnail, const std::optional<ChatInfo>& chatinfo,
                                          bool isMate) {
    auto video = std::make_shared<VideoChatMessage>();
    video->url = url;
    video->thumbnail = thumbnail;
    sendChatMessage(pin, appId, QStringLiteral("video"), video, chatinfo, isMate);
}

void QwShopProtocol::sendShakeChatMessage(const QString& pin, const QString& appId,
                                          const std::optional<ChatInfo>& chatinfo, bool isMate) {
    // A shake has no data of its own, so the content is null and only the type, the recipient and
    // the optional chatinfo are set.
    sendChatMessage(pin, appId, QStringLiteral("shake"), nullptr, chatinfo, isMate);
}

void QwShopProtocol::sendLocationChatMessage(const QString& pin, const QString& appId,
                                             const QString& locationX, const QString& locationY,
                                             const QString& label, const std::optional<ChatInfo>& chatinfo,
                                             bool isMate) {
    auto location = std::make_shared<LocationChatMessage>();
    location->locationX = locationX;
    location->locationY = locationY;
    location->label = label;
    sendChatMessage(pin, appId, QStringLiteral("location"), location, chatinfo, isMate);
}

// Builds its body directly instead of going through sendChatMessage(). The envelope type is "chat"
// for any recipient, and only the pin is set in "to"; the app keeps the model's initial value.
QString QwShopProtocol::sendChat(const QString& text, qint64 type, const QString& pin) {
    auto body = std::make_shared<ChatSubMsgModel>();
    ChatMsgText msgtext;
    msgtext.d = text;
    body->msgtext = msgtext;
    body->t = type;
    return send(envelope(QStringLiteral("chat"), pin), body);
}

// As with sendChat(), the text is wrapped in a ChatMsgText and the envelope names the recipient by
// pin alone. The two differ in envelope type and in the extra fields of the body.
QString QwShopProtocol::sendWebMsg(const QString& text, qint64 pid, qint64 kind, const QString& pin,
                                   qint64 duration, const std::optional<ChatInfo>& chatinfo) {
    auto body = std::make_shared<SendWebMsgSubMsgModel>();
    ChatMsgText msgtext;
    msgtext.d = text;
    body->msgtext = msgtext;
    body->kind = kind;
    body->pid = pid;
    body->duration = duration;
    body->chatinfo = chatinfo;
    return send(envelope(QStringLiteral("send_web_msg"), pin), body);
}

QString QwShopProtocol::sendStsMsg(const QString& pin, const QString& content) {
    auto body = std::make_shared<SendStsMsgSubMsgModel>();
    body->msg_d = content;
    return send(envelope(QStringLiteral("send_sts_msg"), pin), body);
}

// The customer's pin and app are written twice, in the envelope's "to" part and in the body as
// customer and appId. Keep both from the same arguments so that they agree.
void QwShopProtocol::sendEvaluateRequest(const QString& pin, const QString& app, const QString& msg) {
    auto body = std::make_shared<EvaluateRequestSubMsgModel>();
    body->msg = msg;
    body->customer = pin;
    body->appId = app;
    send(envelope(QStringLiteral("chat_invite_evaluate"), pin, app), body);
}

// Acknowledgements, history and customer marks.

void QwShopProtocol::sendMsgReceiveAck(const QList<MsgReadRecvAckItem>& ackList) {
    // Received and read acknowledgements share one body class. Only the envelope type tells them
    // apart, so a mix-up of the two type strings would compile and report the wrong state.
    auto body = std::make_shared<MsgReadRecvAckSubMsgModel>();
    body->ackList = ackList;
    send(envelope(QStringLiteral("msg_receive_ack")), body);
}

void QwShopProtocol::sendMsgReadAck(const QList<MsgReadRecvAckItem>& ackList) {
    auto body = std::make_shared<MsgReadRecvAckSubMsgModel>();
    body->ackList = ackList;
    send(envelope(QStringLiteral("msg_read_ack")), body);
}

void QwShopProtocol::readAllMsg() {
    send(envelope(QStringLiteral("read_all_msg")));
}

void QwShopProtocol::chat_session_log() {
    auto body = std::make_shared<ChatSessionLog_UP>();
    // The value is the string "true", not a JSON boolean.
    body->lastMsg = QStringLiteral("true");
    send(envelope(QStringLiteral("chat_session_log")), body);
}

// Asks for the flags of several customers in one message. They are listed in the body and the
// envelope names no recipient, unlike SetUserFlag(), which addresses its single customer in both
// places.
void QwShopProtocol::GetUserFlag(const QList<CustomerItem>& customers) {
    auto body = std::make_shared<GetCustomerFlag_Up>();
    body->Customers = customers;
    send(envelope(QStringLiteral("get_customer_starred_flag")), body);
}

void QwShopProtocol::SetUserFlag(const QString& pin, const QString& app, const JsonNumber& flag,
                                 Block block) {
    auto body = std::make_shared<Set_Customer_Flag_Up>();
    body->appId = app;
    body->pin = pin;
    body->status = flag;
    request(envelope(QStringLiteral("set_customer_starred_flag"), pin, app), body, std::move(block));
}

void QwShopProtocol::getCard(const QString& pin, const QString& app) {
    auto body = std::make_shared<GetCard_Up>();
    body->pin = pin;
    body->appId = app;
    send(envelope(QStringLiteral("get_card")), body);
}

// Transfers.

void QwShopProtocol::sendTransferUser(const QString& webpin, const QString& toserverpin,
                                      const QString& fromserverpin, const QString& reason,
                                      const QString& appId, qint64 pid) {
    // Carries the same six values as sendTransferToQwServer(), in a body class of its own and
    // under another envelope type. Neither waits for a reply, and the customer is named in the
    // body, not in "to".
    auto body = std::make_shared<TransferUserSubMsgModel>();
    body->webpin = webpin;
    body->toserverpin = toserverpin;
    body->fromserverpin = fromserverpin;
    body->reason = reason;
    body->appId = appId;
    body->pid = pid;
    send(envelope(QStringLiteral("transfer_user")), body);
}

void QwShopProtocol::sendTransferToQwServer(const QString& webpin, const QString& toserverpin,
                                            const QString& fromserverpin, const QString& reason,
                                            const QString& appId, qint64 pid) {
    auto body = std::make_shared<TransferToQwServerSubMsgModel>();
    body->webpin = webpin;
    body->toserverpin = toserverpin;
    body->fromserverpin = fromserverpin;
    body->reason = reason;
    body->appId = appId;
    body->pid = pid;
    send(envelope(QStringLiteral("transfer_to_qwserver")), body);
}

void QwShopProtocol::sendTransferRequestQw() {
    send(envelope(QStringLiteral("transfer_request_qw")));
}

void QwShopProtocol::chatTranserMate(const QString& customer, const QString& cappId, const QString& toWaiter,
                                     const QString& reason, Block block) {
    auto body = std::make_shared<ChatTransferPartern>();
    body->customer = customer;
    body->cappId = cappId;
    body->waiter = toWaiter;
    body->reason = reason;
    request(envelope(QStringLiteral("chat_transfer_partern")), body, std::move(block));
}

void QwShopProtocol::chatTranserGroup(const QString& customer, const QString& cappId,
                                      const JsonNumber& groupId, const QString& reason, Block block) {
    auto body = std::make_shared<ChatTransferGroup>();
    body->customer = customer;
    body->cappId = cappId;
    body->groupId = groupId;
    body->reason = reason;
    // Without a block the message takes the send() path, so no reply wait is registered and no
    // time-out runs. The line itself has the same type and body either way.
    if (block) {
        request(envelope(QStringLiteral("chat_transfer_group")), body, std::move(block));
    } else {
        send(envelope(QStringLiteral("chat_transfer_group")), body);
    }
}

// Uses the same envelope type as chatTranserGroup() but another body class, where the target group
// is toGroupId instead of groupId. The two are therefore not interchangeable on the wire. This one
// goes through request() even when the block is empty.
void QwShopProtocol::transToGroup(const QString& customer, const QString& appid, const JsonNumber& toGroupId,
                                  const QString& reason, Block block) {
    auto body = std::make_shared<ChatTransferGroup_Up>();
    body->customer = customer;
    body->cappId = appid;
    body->toGroupId = toGroupId;
    body->reason = reason;
    request(envelope(QStringLiteral("chat_transfer_group")), body, std::move(block));
}

void QwShopProtocol::getTransGroup(const QString& customer, const QString& appid, Block block) {
    auto body = std::make_shared<ChatGetTransferGroup_Up>();
    body->customer = customer;
    body->cappId = appid;
    // Passes 8 seconds in place of the default 30, so the block gets nullptr sooner when no reply
    // comes.
    request(envelope(QStringLiteral("chat_get_transfer_group")), body, std::move(block),
            kTransferGroupTimeoutSeconds);
}

// Organisation, contacts, search and blacklist.

namespace {
// Builds the body for both group listings, so they ask with the same page size and order and
// differ only in the page. Pages count from 0: pageNum 0 asks for members 1 to 200, pageNum 2 for
// members 401 to 600. pageNum is not checked here.
std::shared_ptr<Org_new_up> orgRequest(const JsonNumber& groupId, int pageNum) {
    auto body = std::make_shared<Org_new_up>();
    body->param = groupId;
    body->paramtype = QStringLiteral("ById");
    body->pagesize = 200;
    body->pagenum = pageNum;
    body->order = QStringLiteral("ByTimeDesc");
    return body;
}
} // namespace

void QwShopProtocol::sendOrgNew(const JsonNumber& groupId) {
    // Asks for the first page only. For a group of 450 members, pages 1 and 2 have to be fetched
    // with the other overload.
    send(envelope(QStringLiteral("org_new")), orgRequest(groupId, 0));
}

void QwShopProtocol::sendOrgNew(const JsonNumber& groupId, int pageNum, Block block) {
    request(envelope(QStringLiteral("org_new")), orgRequest(groupId, pageNum), std::move(block));
}

void QwShopProtocol::sendSearch(const QString& app, const QString& keyword, const QString& venderId,
                                Block block) {
    auto body = std::make_shared<SearchSubMsgModel>();
    body->app = app;
    body->keyword = keyword;
    body->venderId = venderId;
    request(envelope(QStringLiteral("search")), body, std::move(block));
}

void QwShopProtocol::getAllBlacklistWithBlock(Block block) {
    // The request has no parameters, so the body is null and the envelope type alone says what is
    // wanted.
    request(envelope(QStringLiteral("all_black_list")), nullptr, std::move(block));
}

void QwShopProtocol::sendPushIntoBlacklist(const QString& pin, const QString& app, const QString& nickname,
                                           Block block) {
    auto body = std::make_shared<PushIntoBlacklistModel>();
    body->pin = pin;
    body->nickname = nickname;
    body->app = app;
    request(envelope(QStringLiteral("push_into_blacklist")), body, std::move(block));
}

// Settings, profile, filter words and notices.

void QwShopProtocol::getFilterWithBlock(Block block) {
    auto body = std::make_shared<SubFilterKeyWordModelUp>();
    // The library name is fixed, so callers cannot ask for another set of filter words through
    // this method.
    body->name = QStringLiteral("Url_Shield_Lib");
    request(envelope(QStringLiteral("filter_key_word")), body, std::move(block));
}

void QwShopProtocol::sendGetSysSetting(const QString& name, Block block) {
    auto body = std::make_shared<GetSysSetting_Up>();
    body->name = name;
    request(envelope(QStringLiteral("get_sys_setting")), body, std::move(block));
}

void QwShopProtocol::sendSetSysSetting(const QJsonArray& settings, Block block) {
    auto body = std::make_shared<SetSysSetting>();
    body->settingsArr = settings;
    request(envelope(QStringLiteral("set_sys_setting")), body, std::move(block));
}

void QwShopProtocol::setUserInfokey(const QString& key, const QJsonValue& value, Block block) {
    auto body = std::make_shared<SetUserInfo>();
    // Only a missing key or an undefined or null value leaves the profile unset. Values such as
    // false, 0 or "" pass the test, so key "a" with value 0 gives the profile {"a": 0}. The
    // request is sent in both cases, so the block still gets its reply or nullptr.
    if (!key.isEmpty() && !value.isUndefined() && !value.isNull()) {
        body->profile = QJsonObject{{key, value}};
    }
    request(envelope(QStringLiteral("set_user_info")), body, std::move(block));
}

void QwShopProtocol::GetNoticeMessage(Block block) {
    // Asks with "get_notice_type" and no body, while GetSysMsgType() uses "get_new_notice_type"
    // and sends the caller's data version along.
    request(envelope(QStringLiteral("get_notice_type")), nullptr, std::move(block));
}

void QwShopProtocol::GetSysMsgType(const QString& dataVersion, Block block) {
    auto body = std::make_shared<GetSysMsgType_Up>();
    body->dataVersion = dataVersion;
    request(envelope(QStringLiteral("get_new_notice_type")), body, std::move(block));
}
