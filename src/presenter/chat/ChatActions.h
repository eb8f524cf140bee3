#pragma once

#include "DBModel/PluginDB.h"
#include "DBModel/UserDB.h"
#include "platform/store/Entity.h"
#include "presenter/Presenter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChatRequests;
class MessageModel;
class QImage;
class Session;
namespace store {
class Store;
}

// What the agent does in the chat with one partner: his own messages (texts, pictures, goods
// links, the evaluation invitation, a failed message sent again, a picture downloaded), the
// transfer of the customer to a colleague or a group, the blacklist, the voice clips played and
// the chat plugins' addresses. The rows these write show through the conversation's window.
//
// A request's answer that needs nothing of the screen (a transfer's note, the blacklist mark, a
// downloaded clip's state) is stored also after the screen is gone. How a transfer or the blacklist
// ended is told wherever the agent is: the screen holds this presenter as a HeldPresenter, and the
// answer is still told once it comes.
class ChatActions : public Presenter {
    Q_OBJECT
public:
    // The session's requests and store; it also names the files of the clips it decodes.
    ChatActions(const std::shared_ptr<Session>& session, UserDB partner, QObject* parent = nullptr);

    const UserDB& partner() const { return partner_; }

    // ---- Transfer and blacklist ----
    // Hands the customer to a colleague or to a group, the busy indicator shown until the server
    // answers; a refusal's text (or "转接失败") comes as a toast, an acceptance is noted in the chat.
    void transferToWaiter(const QString& pin, const QString& reason);
    void transferToGroup(qint64 groupId, const QString& reason);
    // Asks the server to blacklist the partner; once it accepts, the partner is marked in
    // the store. "添加成功" comes only when the mark was saved.
    void addUserToBlack();

    // ---- Voice ----
    // The voice clip of the row: played when present, else downloaded and played if the chat
    // still shows then.
    void playVoice(store::ObjectId messageRow);
    bool isDownloadingVoice(store::ObjectId messageRow) const;

    // ---- The agent's own messages ----
    // Each answers the message's client id, the id its line carries, or empty when nothing was stored
    // or sent; a message handed over is announced by sendStarted.
    // The text (faces as their codes) as the agent's message to the partner.
    QString send(const QString& text);
    // Stores the picture, uploads it and then sends it. Answers the upload tag the row goes by until
    // the upload's end hands it over under a new id.
    QString sendPicture(const QImage& picture);
    // Invites the partner to evaluate the service; nothing is stored, so nothing is announced.
    void sendVisit(const QString& text);
    // Sends a failed message of the conversation again: a text or goods link under a new id, a
    // picture with its percentage from 0, uploaded again when it has no address yet.
    QString resend(store::ObjectId messageRow);
    // Starts the download of a picture row's file, which is named after the client id answered.
    QString download(store::ObjectId messageRow);
    // Sends the product address of a recommended-goods card row to its partner as a text.
    QString sendProductLink(store::ObjectId cardRow);

    // ---- Chat plugins ----
    std::vector<PluginDB> chatPlugins() const;
    std::optional<PluginDB> plugin(qint64 pluginId) const;
    // A web plugin's address with the parameters it names filled from the conversation.
    QString webPluginAddress(const PluginDB& plugin) const;

signals:
    // The agent's message of that row was handed over under that client id.
    void sendStarted(store::ObjectId messageRow, const QString& clientId);

private:
    using Reply = std::function<void(const std::shared_ptr<MessageModel>&)>;
    // Sends a transfer request (ask hands the reply on) and deals with its answer.
    void transfer(const std::function<void(ChatRequests&, Reply)>& ask);
    // Announces a send that answered a client id; the row is found by the id when not given.
    QString started(const QString& clientId, std::optional<store::ObjectId> messageRow = std::nullopt);

    std::weak_ptr<Session> session_;
    std::shared_ptr<store::Store> store_;
    UserDB partner_;
};
