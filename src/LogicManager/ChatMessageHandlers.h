#pragma once

#include "LogicManager/ChatMessageHandler.h"

#include <QString>

class MessageDB;
class MessageModel;
class RealChatMessage;
class Session;
class UserDB;

namespace store {
class WriteContext;
} // namespace store

// The handlers of the chat body kinds. Each stores one incoming message once
// per server number and partner, in its session's store, and acknowledges it
// after its final save.
class StoringChatMessageHandler : public ChatMessageHandler {
public:
    // The handler keeps its session alive while it stores: it may run on the socket queue while the
    // main thread lets go of the session.
    explicit StoringChatMessageHandler(Session& session);
    void process(const std::shared_ptr<MessageModel>& model) override;

protected:
    // Fills the new row from the body's content; content may be null.
    virtual void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
                      const std::shared_ptr<RealChatMessage>& content) = 0;

private:
    // Who the agent is, new users and the requests that follow a stored message are its session's.
    std::shared_ptr<Session> session_;
};

class TextChatMessageHandler : public StoringChatMessageHandler {
public:
    using StoringChatMessageHandler::StoringChatMessageHandler;

protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

class PictureChatMessageHandler : public StoringChatMessageHandler {
public:
    using StoringChatMessageHandler::StoringChatMessageHandler;

protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

class VoiceChatMessageHandler : public StoringChatMessageHandler {
public:
    using StoringChatMessageHandler::StoringChatMessageHandler;

protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

class LinkChatMessageHandler : public StoringChatMessageHandler {
public:
    using StoringChatMessageHandler::StoringChatMessageHandler;

protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

class ShakeChatMessageHandler : public StoringChatMessageHandler {
public:
    using StoringChatMessageHandler::StoringChatMessageHandler;

protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

// Kinds this client cannot show are kept as a short placeholder text, so that
// the agent sees that something arrived.
class PlaceholderChatMessageHandler : public StoringChatMessageHandler {
public:
    PlaceholderChatMessageHandler(Session& session, QString text)
        : StoringChatMessageHandler(session), text_(std::move(text)) {}

protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;

private:
    QString text_;
};

class FileChatMessageHandler : public PlaceholderChatMessageHandler {
public:
    explicit FileChatMessageHandler(Session& session)
        : PlaceholderChatMessageHandler(session, QStringLiteral("[文件]")) {}
};

class VideoChatMessageHandler : public PlaceholderChatMessageHandler {
public:
    explicit VideoChatMessageHandler(Session& session)
        : PlaceholderChatMessageHandler(session, QStringLiteral("[视频]")) {}
};

class LocationChatMessageHandler : public PlaceholderChatMessageHandler {
public:
    explicit LocationChatMessageHandler(Session& session)
        : PlaceholderChatMessageHandler(session, QStringLiteral("[位置]")) {}
};

// A body of no kind this client knows: process() acknowledges the message and stores nothing.
class UnknownChatMessageHandler : public StoringChatMessageHandler {
public:
    using StoringChatMessageHandler::StoringChatMessageHandler;

protected:
    void fill(store::WriteContext&, MessageDB&, const UserDB&,
              const std::shared_ptr<RealChatMessage>&) override {}
};

// An "ack" body (a body without "type" reads as one) carries nothing to store: process() acknowledges
// the message and stores nothing.
class AckChatMessageHandler : public StoringChatMessageHandler {
public:
    using StoringChatMessageHandler::StoringChatMessageHandler;

protected:
    void fill(store::WriteContext&, MessageDB&, const UserDB&,
              const std::shared_ptr<RealChatMessage>&) override {}
};
