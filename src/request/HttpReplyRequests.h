/*
 * Declares one request class for each operation on quick replies: read, add, edit and delete, for
 * single phrases and for groups. Every class derives from RequestBase, gives it a name in the
 * constructor and adds one static method that starts the request and returns it as a shared
 * pointer. Callers use that static method rather than building the object themselves, and get the
 * result through the success or failure callback.
 */
#pragma once

#include "request/RequestBase.h"

#include <optional>

// The agent's quick replies on the app service: groups and their phrases.
// Every request carries "pin", "appid" and "aid"; success gets the whole reply.

class HttpGetReplysGroup : public RequestBase {
public:
    HttpGetReplysGroup() : RequestBase(QStringLiteral("HttpGetReplysGroup")) {}
    // Without a group id: every group.
    static std::shared_ptr<HttpGetReplysGroup> requestWithGroupID(const RequestContext& context,
                                                                  std::optional<qint64> groupId,
                                                                  Success didSuccecc, Failure didFailed);
};

// Creates a group from a name only.
class HttpAddReplysGroup : public RequestBase {
public:
    HttpAddReplysGroup() : RequestBase(QStringLiteral("HttpAddReplysGroup")) {}
    static std::shared_ptr<HttpAddReplysGroup> requestWithGroupName(const RequestContext& context,
                                                                    const QString& name, Success didSuccecc,
                                                                    Failure didFailed);
};

// Adds one phrase to the existing group gid.
class HttpAddReply : public RequestBase {
public:
    HttpAddReply() : RequestBase(QStringLiteral("HttpAddReply")) {}
    static std::shared_ptr<HttpAddReply> requestWithText(const RequestContext& context, const QString& text,
                                                         qint64 gid, Success didSuccecc, Failure didFailed);
};

class HttpmodifyReply : public RequestBase {
public:
    HttpmodifyReply() : RequestBase(QStringLiteral("HttpmodifyReply")) {}
    // The order is text, phrase id, group id. Both ids have the same type, so the compiler will
    // not catch a swap.
    static std::shared_ptr<HttpmodifyReply> requestWithText(const RequestContext& context,
                                                            const QString& text, qint64 rid, qint64 gid,
                                                            Success didSuccecc, Failure didFailed);
};

class HttpmodifyReplyGroup : public RequestBase {
public:
    HttpmodifyReplyGroup() : RequestBase(QStringLiteral("HttpmodifyReplyGroup")) {}
    // Renames the group gid to name; the phrases in it are not part of the request.
    static std::shared_ptr<HttpmodifyReplyGroup> requestWithText(const RequestContext& context,
                                                                 const QString& name, qint64 gid,
                                                                 Success didSuccecc, Failure didFailed);
};

class HttpDeleteReply : public RequestBase {
public:
    HttpDeleteReply() : RequestBase(QStringLiteral("HttpDeleteReply")) {}
    // Takes the phrase id first and the group id second, the same order as HttpmodifyReply.
    static std::shared_ptr<HttpDeleteReply> requestWithRid(const RequestContext& context, qint64 rid,
                                                           qint64 gid, Success didSuccecc, Failure didFailed);
};

class HttpDeleteReplyGroup : public RequestBase {
public:
    HttpDeleteReplyGroup() : RequestBase(QStringLiteral("HttpDeleteReplyGroup")) {}
    // Addresses the whole group, so no phrase id is taken; use HttpDeleteReply for a single
    // phrase.
    static std::shared_ptr<HttpDeleteReplyGroup> requestWithGid(const RequestContext& context, qint64 gid,
                                                                Success didSuccecc, Failure didFailed);
};
