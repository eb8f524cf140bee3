#pragma once

#include "DBModel/UserDB.h"
#include "platform/store/LiveResults.h"
#include "presenter/FollowedRows.h"
#include "presenter/Presenter.h"
#include "presenter/chat/ChatCellPic.h"
#include "presenter/chat/ChatRow.h"

#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Session;
class QJsonObject;

// The chat with one partner as the agent reads it: the conversation's window of
// stored messages (ten newest at opening, ten more per page, from the server's
// history or from the store) as ready row values, the read state, the draft and
// the partner's presence. What the agent does in it is ChatActions'.
//
// It follows the store: the window through a live list, and the cards, tips
// and senders of the rows it holds by id, so a link's information, a card's
// fill or a sender's new name changes the row with nothing else written. Only
// the rows that changed are read again.
class ChatConversation : public Presenter {
    Q_OBJECT
public:
    // The chat in the session's store; the session learns from it whether the chat is on screen.
    ChatConversation(const std::shared_ptr<Session>& session, UserDB partner, QObject* parent = nullptr);
    ~ChatConversation() override;

    const UserDB& partner() const { return partner_; }
    std::shared_ptr<store::Store> store() const { return store_; }

    // ---- The window ----
    // Empties the conversation's window and follows the window's ready rows.
    void initFetchresultsAll();
    // Adds the n newest rows outside the window to it.
    void showMsgInLimit(int n);
    // The messages shown, oldest first, and their rows.
    const std::deque<MessageDB>& messages() const;
    const std::deque<ChatRow>& rows() const { return rows_; }
    // A row was shown: unread rows count as read (voice clips only once heard), once the conversation
    // is shown.
    void rowShown(int row);
    // Marks the conversation read when it opens; the receipt goes to the server.
    void updateReadMessageState();
    // Whether the agent can see the conversation. Only then do the partner's new messages count as
    // read as they come; each time it shows again, it is read as on opening. Hidden to begin with.
    void setShown(bool shown);
    bool isShown() const { return shown_; }
    // The conversation's pictures, oldest first.
    QList<ChatCellPic> chatPicArray() const;

    // ---- Remote history and local paging ----
    // The first history request, sent at every opening.
    void firstFetchRemoteMsg();
    // The pull: the server's history page before the oldest shown row, or, with
    // remote history off, the next ten stored rows. Ends with historyEnded.
    void loadOlder();
    bool isLoadingOlder() const { return loadingOlder_; }
    // The offsets of stored messages sent with a history request for this base.
    QString getExistMid(std::optional<qint64> base) const;

    // The message's whole text as stored, for a row that holds only its start.
    QString wholeText(store::ObjectId messageRow) const;

    // ---- Draft and partner ----
    // The draft kept for the partner, with face codes; none without one.
    std::optional<QString> draft() const;
    // Keeps the text as the partner's draft (an empty text clears it); false when it was not saved.
    bool saveDraft(const QString& text);
    // Stores the partner's presence as this screen shows it, so that the conversation list follows.
    void savePresence(qint64 presence);

signals:
    // Rows came, went or moved: the list is shown again as a whole. rowsNow holds, for each row
    // shown before, its row now (-1 when it went), so that the list keeps the row read in place.
    void reloaded(const QList<int>& rowsNow);
    // Rows were added at the end; rows before them that changed too are told next, by rowsChanged.
    void appended(const QList<int>& rows);
    // Only these rows' values changed, in place.
    void rowsChanged(const QList<int>& rows);
    // The partner's stored row changed (presence, name).
    void partnerChanged();
    // A history load ended; scrollToBottom after the first page of an empty chat.
    void historyEnded(bool scrollToBottom);

private:
    void storeChanged(const store::StoreChanges& changes);
    void windowChanged(const store::ResultChanges& changes);
    // Builds the rows again: those of dirty or new messages are read, the others kept.
    void rebuild(bool reload, const QList<int>& appendedRows);
    ChatRow readRow(const MessageDB& message, const store::Context& context);
    void afterBuilt(const ChatRow& row);
    // The row follows its sender and card from now on.
    void follow(const ChatRow& row);
    // The stored sender's head or name is not what the rows of his show.
    bool senderOutOfDate(store::ObjectId userId) const;
    // Whether two copies of a sender show the same head and name.
    static bool showsSame(const UserDB& a, const UserDB& b);
    void markShownRead();
    void detachEmptyTips();
    void initMsg();
    // The window's live request: its rows from the floor on while one is set.
    store::Fetch<MessageDB> windowRequest() const;
    // The live window follows windowRequest again (its floor set or gone).
    void rereadWindow();
    // The emptying of this serial has ended: the window is read whole again.
    void windowEmptied(quint64 serial, bool saved);
    void addRemoteMessage(const QJsonObject& item);
    void continueFetchRemoteMsg();
    void endLoad(bool scrollToBottom);

    std::weak_ptr<Session> session_;
    std::shared_ptr<store::Store> store_;
    UserDB partner_;
    std::unique_ptr<store::LiveResults<MessageDB>> results_;
    int storeToken_ = 0;
    std::deque<ChatRow> rows_;
    // The latest copy of each sender the rows were built with.
    std::unordered_map<store::ObjectId, std::shared_ptr<const UserDB>> senders_;
    // Senders a row read again showed with a new head or name: rows read before still show the old.
    std::unordered_set<store::ObjectId> renewedSenders_;
    // The senders and cards the rows were read from.
    FollowedRows followed_;
    std::unordered_set<store::ObjectId> dirty_;
    std::unordered_set<store::ObjectId> pendingInserted_;
    bool pendingReload_ = false;
    // Rows the window was emptied of but left shown, for the next page to show again or hide.
    std::vector<qint64> keptShown_;
    // While the rows beyond the first page leave the window: the newest of them, after which the window
    // starts; the serial of the latest emptying; and the rows of the pages asked meanwhile.
    std::optional<MessageDB> floor_;
    quint64 emptying_ = 0;
    int pagesWaiting_ = 0;
    std::vector<store::ObjectId> toMarkRead_;
    std::vector<store::ObjectId> emptyTips_;
    QSet<store::ObjectId> linkInfoAsked_;
    bool loadingOlder_ = false;
    bool shown_ = false;
};
