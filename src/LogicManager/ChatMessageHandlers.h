#pragma once

#include "LogicManager/ChatLogic.h"

#include <QString>

class MessageDB;
class RealChatMessage;

// The handlers of the chat body kinds. Each stores one incoming message once
// per server number and partner and acknowledges it after its final save.
class StoringChatMessageHandler : public ChatMessageHandler {
public:
    void process(const std::shared_ptr<MessageModel>& model) override;

protected:
    // Fills the new row from the body's content; content may be null.
    virtual void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
                      const std::shared_ptr<RealChatMessage>& content) = 0;
};

class TextChatMessageHandler : public StoringChatMessageHandler {
protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

class PictureChatMessageHandler : public StoringChatMessageHandler {
protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

class VoiceChatMessageHandler : public StoringChatMessageHandler {
protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

class LinkChatMessageHandler : public StoringChatMessageHandler {
protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

class ShakeChatMessageHandler : public StoringChatMessageHandler {
protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;
};

// Kinds this client cannot show are kept as a short placeholder text, so that
// the agent sees that something arrived.
class PlaceholderChatMessageHandler : public StoringChatMessageHandler {
public:
    explicit PlaceholderChatMessageHandler(QString text) : text_(std::move(text)) {}

protected:
    void fill(store::WriteContext& context, MessageDB& row, const UserDB& sender,
              const std::shared_ptr<RealChatMessage>& content) override;

private:
    QString text_;
};

class FileChatMessageHandler : public PlaceholderChatMessageHandler {
public:
    FileChatMessageHandler() : PlaceholderChatMessageHandler(QStringLiteral("[文件]")) {}
};

class VideoChatMessageHandler : public PlaceholderChatMessageHandler {
public:
    VideoChatMessageHandler() : PlaceholderChatMessageHandler(QStringLiteral("[视频]")) {}
};

class LocationChatMessageHandler : public PlaceholderChatMessageHandler {
public:
    LocationChatMessageHandler() : PlaceholderChatMessageHandler(QStringLiteral("[位置]")) {}
};

// An "ack" body carries nothing to store.
class AckChatMessageHandler : public ChatMessageHandler {
public:
    void process(const std::shared_ptr<MessageModel>&) override {}
};
