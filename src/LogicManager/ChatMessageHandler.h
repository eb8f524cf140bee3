#pragma once

#include <QString>

#include <memory>

class MessageModel;

// Stores one incoming chat message of one content kind ("text", "image", ...).
class ChatMessageHandler {
public:
    virtual ~ChatMessageHandler() = default;

    // Marks the message as a leave message ("chat_leave_msg").
    void setIsLeaveMsg(bool isLeaveMsg) { isLeaveMsg_ = isLeaveMsg; }
    bool isLeaveMsg() const { return isLeaveMsg_; }
    // The message comes from history, not from the live session.
    void setIsRemote(bool isRemote) { isRemote_ = isRemote; }
    bool isRemote() const { return isRemote_; }
    // Ask for the partner's customer flag for every stored or duplicate message.
    void setIsGetFlag(bool isGetFlag) { isGetFlag_ = isGetFlag; }
    bool isGetFlag() const { return isGetFlag_; }
    // The partner whose history is read; empty for live messages.
    void setOwnerPin(const QString& ownerPin) { ownerPin_ = ownerPin; }
    QString ownerPin() const { return ownerPin_; }

    // Stores the message once per server number and partner, then sends the
    // receive acknowledgement after its final save; a duplicate is not stored
    // again but is acknowledged again, since the first acknowledgement may have
    // been lost.
    virtual void process(const std::shared_ptr<MessageModel>& model) = 0;

private:
    bool isLeaveMsg_ = false;
    bool isRemote_ = false;
    bool isGetFlag_ = false;
    QString ownerPin_;
};
