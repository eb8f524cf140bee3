/*
 * Builds the seven calls that read and edit quick replies and their groups. Each static method
 * logs a line, puts its own fields into a map, adds the session's fields through replyParams and
 * hands everything to launch with the address of kind 5. The classes differ only in the "/sp/..."
 * path and the fields sent, so a new field belongs in the method's own map and a field for all of
 * them in replyParams. Nothing is kept here between calls; the request object comes back to the
 * caller, and the outcome arrives through the two callbacks.
 */
#include "request/HttpReplyRequests.h"

#include "platform/log/Log.h"
#include "request/RequestBase.h"

namespace {

// Takes the map by value, so the caller's copy is untouched. The session fields go in last and
// QVariantMap::insert replaces an existing key: a caller's own "pin", "appid" or "aid" would be
// overwritten by the session's value.
QVariantMap replyParams(const SessionFacts& facts, QVariantMap own) {
    own.insert(QStringLiteral("pin"), facts.pin);
    own.insert(QStringLiteral("appid"), QStringLiteral("vu.ruvozi"));
    own.insert(QStringLiteral("aid"), facts.aidText());
    return own;
}

} // namespace

std::shared_ptr<HttpGetReplysGroup> HttpGetReplysGroup::requestWithGroupID(const RequestContext& context,
                                                                           std::optional<qint64> groupId,
                                                                           Success didSuccecc,
                                                                           Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-拉去快捷短语】"));
    QVariantMap own;
    // Tests whether an id was given, not its value: an id of 0 is still sent as "groupid" 0, while
    // std::nullopt leaves the key out and so asks for every group.
    if (groupId) {
        own.insert(QStringLiteral("groupid"), *groupId);
    }
    // The callbacks are moved into launch, so they are empty or unspecified here afterwards and
    // must not be used after this call.
    return launch<HttpGetReplysGroup>(context, serverAddress(context.facts(), 5),
                                      QStringLiteral("/sp/querysp.do"), replyParams(context.facts(), own),
                                      std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpAddReplysGroup> HttpAddReplysGroup::requestWithGroupName(const RequestContext& context,
                                                                             const QString& name,
                                                                             Success didSuccecc,
                                                                             Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-添加快捷短语分组】"));
    // The new group's name travels as "groupName"; no group id is sent, since the group does not
    // exist yet.
    return launch<HttpAddReplysGroup>(context, serverAddress(context.facts(), 5),
                                      QStringLiteral("/sp/addgroup.do"),
                                      replyParams(context.facts(), {{QStringLiteral("groupName"), name}}),
                                      std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpAddReply> HttpAddReply::requestWithText(const RequestContext& context,
                                                            const QString& text, qint64 gid,
                                                            Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-添加快捷短语】"));
    // The phrase goes out as "content" and its group as "groupid". The text is passed on
    // unchanged, so an empty phrase is not stopped here.
    return launch<HttpAddReply>(
        context, serverAddress(context.facts(), 5), QStringLiteral("/sp/addsp.do"),
        replyParams(context.facts(), {{QStringLiteral("groupid"), gid}, {QStringLiteral("content"), text}}),
        std::move(didSuccecc), std::move(didFailed));
}

// The phrase id rid is sent as "phaseid" and gid as "groupid". Both are qint64 and stand side by
// side, so swapping them at a call compiles without a warning and addresses another phrase.
std::shared_ptr<HttpmodifyReply> HttpmodifyReply::requestWithText(const RequestContext& context,
                                                                  const QString& text, qint64 rid, qint64 gid,
                                                                  Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-编辑快捷短语】"));
    return launch<HttpmodifyReply>(context, serverAddress(context.facts(), 5),
                                   QStringLiteral("/sp/updatesp.do"),
                                   replyParams(context.facts(), {{QStringLiteral("groupid"), gid},
                                                                 {QStringLiteral("content"), text},
                                                                 {QStringLiteral("phaseid"), rid}}),
                                   std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpmodifyReplyGroup> HttpmodifyReplyGroup::requestWithText(const RequestContext& context,
                                                                            const QString& name, qint64 gid,
                                                                            Success didSuccecc,
                                                                            Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-编辑快捷短语分组】"));
    // Here the text is the group's new name and goes out as "groupName", not as "content" as in
    // HttpmodifyReply, whose method has the same name.
    return launch<HttpmodifyReplyGroup>(
        context, serverAddress(context.facts(), 5), QStringLiteral("/sp/updategroup.do"),
        replyParams(context.facts(), {{QStringLiteral("groupid"), gid}, {QStringLiteral("groupName"), name}}),
        std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpDeleteReply> HttpDeleteReply::requestWithRid(const RequestContext& context, qint64 rid,
                                                                 qint64 gid, Success didSuccecc,
                                                                 Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-删除快捷短语】"));
    // Needs both ids, in the order phrase then group, as in HttpmodifyReply::requestWithText.
    return launch<HttpDeleteReply>(
        context, serverAddress(context.facts(), 5), QStringLiteral("/sp/deletesp.do"),
        replyParams(context.facts(), {{QStringLiteral("groupid"), gid}, {QStringLiteral("phaseid"), rid}}),
        std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpDeleteReplyGroup> HttpDeleteReplyGroup::requestWithGid(const RequestContext& context,
                                                                           qint64 gid, Success didSuccecc,
                                                                           Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-删除快捷短语分组】"));
    // Sends the group id alone; the group's phrases are not listed or deleted one by one from
    // here.
    return launch<HttpDeleteReplyGroup>(context, serverAddress(context.facts(), 5),
                                        QStringLiteral("/sp/delgroup.do"),
                                        replyParams(context.facts(), {{QStringLiteral("groupid"), gid}}),
                                        std::move(didSuccecc), std::move(didFailed));
}
