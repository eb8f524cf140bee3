#pragma once

#include "DBModel/UserDB.h"
#include "presenter/Presenter.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class MessageModel;
class Session;

// The signed-in agent's own profile: the avatar, the nickname and the signature. A nickname or
// signature is sent to the server and kept on the agent's row (the nickname also with the remembered
// account) only once the server acknowledged it; a new avatar is uploaded and set by the session.
class OwnProfile : public Presenter {
    Q_OBJECT
public:
    // Without a session nothing is sent.
    OwnProfile(std::shared_ptr<Session> session, QObject* parent = nullptr);

    // The agent's row as stored now; nothing before a sign-in.
    std::optional<UserDB> me() const;
    // False before any sign-in: nothing can be changed.
    bool hasSession() const { return session_ != nullptr; }

    void setNick(const QString& nick);
    void setSign(const QString& sign);
    // Uploads the avatar; `before` comes back in avatarRefused when it did not change.
    void setAvatar(const QImage& avatar, const QImage& before);

    // What a "set_user_info" answer means for the agent: "" when acknowledged, else the toast.
    static QString refusalOf(const std::shared_ptr<MessageModel>& reply);

signals:
    void nickChanged(const QString& nick);
    void signChanged(const QString& sign);
    void avatarRefused(const QImage& before);

private:
    // Sends the nickname (true) or the signature, and keeps it once the server acknowledged it.
    void send(const QString& text, bool nick);

    std::shared_ptr<Session> session_;
};
