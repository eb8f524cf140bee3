#pragma once

class QImage;
class QString;
class UserDB;

// What the input bar needs of the chat screen that owns it. The chat screen
// implements it; the bar lies below the screens and reaches it only so.
class ChatInputHost {
public:
    virtual ~ChatInputHost() = default;

    // The conversation partner, read at every send and every action; nullptr for none.
    virtual const UserDB* userModel() const = 0;
    // Starts the transfer of the conversation to a colleague.
    virtual void traslate() = 0;
    // The agent's messages to the partner, sent by the screen's conversation: a text (faces as their
    // codes), a picture, an invitation to evaluate the service.
    virtual void sendText(const QString& text) = 0;
    virtual void sendPicture(const QImage& picture) = 0;
    virtual void sendVisit(const QString& text) = 0;
};
