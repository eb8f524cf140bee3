#pragma once

#include "DBModel/LastMessageDB.h"
#include "DBModel/UserDB.h"
#include "platform/store/LiveResults.h"
#include "presenter/FollowedRows.h"
#include "presenter/Presenter.h"
#include "presenter/conversations/ConversationRow.h"

#include <QList>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class Session;

// The conversation list's data: the 50 newest conversations under the mark
// filter in force, as row values, the unread total of the tab badge, and the
// local search over the listed rows. Newest is by the time of the newest line,
// which is whole seconds; of one second, the line that came later.
//
// It follows the store: the conversation rows through a live window, and the
// partners' user rows and last messages through the ids the listed rows name,
// so a presence push or a new name changes the row with nothing else written.
// Only the rows that changed are read again.
//
// While the agent's pointer rests on the list its order is held (setOrderHeld): the rows keep
// their places and update in place, a new conversation comes after them and a hidden one goes, so
// that the row the agent looked at is still the one under the pointer when he clicks. Releasing
// the hold puts the rows back in their order by time.
//
// The pointer may come from outside the list just as the rows move, too late to hold them: a press
// aims at the row shown at its place a moment before it (rowAimedAt), not at one that has just come
// there.
//
// It also does what the agent asks of the listed rows: a customer ticked or
// starred on the server and then in the store, a conversation or all of them
// hidden, everything marked read.
class ConversationList : public Presenter {
    Q_OBJECT
public:
    // At most this many conversations are listed.
    static constexpr int kFetchLimit = 50;
    // A flag change not answered within this time counts as refused (the session's request time-out).
    static constexpr int kFlagTimeoutSeconds = 30;
    // How long a person takes to see a row, bring the pointer onto it and press: a press aims at what
    // the list showed this long before it.
    static constexpr qint64 kAimMs = 600;

    // Lists the store's conversations; without a session the marks and "mark all read" do nothing.
    explicit ConversationList(std::shared_ptr<store::Store> store, QObject* parent = nullptr);
    // Lists the session's conversations and sends its marks through it; made before the session's store
    // has opened, it lists them once it has.
    explicit ConversationList(const std::shared_ptr<Session>& session, QObject* parent = nullptr);
    ~ConversationList() override;

    // 0 all, else the mark: 3 starred, 2 ticked, 1 unmarked and below.
    void setFilter(int filter);
    int filter() const { return filter_; }

    const std::vector<ConversationRow>& rows() const { return rows_; }
    // The listed conversations as stored, in the rows' order.
    const std::vector<LastMessageDB>& conversations() const { return listed_; }

    // Held, the rows keep their places as the store changes (see the class comment); released, they
    // take their order by time again at once. A new filter lists its rows by time, held or not.
    void setOrderHeld(bool held);
    bool isOrderHeld() const { return orderHeld_; }
    // The row a press at this place of the list opens, the press made at this time (the clock's
    // monotonic milliseconds): the row shown at that place kAimMs before the press, when the rows have
    // moved since (the person aimed at it before the move), else the row shown there now. None when
    // that row is no longer listed, or the place showed no row then.
    std::optional<ConversationRow> rowAimedAt(int place, qint64 pressedAtMs) const;
    // Forgets the orders shown before this one: the list comes into view, and what it shows now is all
    // a person can aim at.
    void forgetShownOrders() { replaced_.clear(); }
    // The listed rows whose search key holds the text, ignoring case and accents, in order.
    std::vector<ConversationRow> search(const QString& text) const;
    // The row's partner as stored now, handed to the chat it opens; none without one.
    std::optional<UserDB> partner(const ConversationRow& row) const;

    // The unread messages of every conversation not hidden.
    qint64 unreadTotal() const;
    static qint64 unreadTotal(const store::Context& context);
    // The tab's badge text for a total: none for 0, "..." from 100 on.
    static QString badgeText(qint64 total);

    // ---- What the agent does ----
    // Ticks the partner of the row when the mark shown is not a tick, else unticks him: the server
    // is asked under "设置中", and only once it agrees is the new mark stored ("设置成功"); a
    // refusal, another answer or none leaves the mark ("设置失败").
    void tick(const ConversationRow& row, qint64 shownMark);
    // The same with the star.
    void star(const ConversationRow& row, qint64 shownMark);
    // Hides the conversation; its messages, unread count and mark stay. False when it was not saved.
    bool hide(store::ObjectId conversation);
    // Hides every stored conversation, also those outside the filter. False when it was not saved:
    // nothing changed, and the agent is told.
    bool hideAll();
    // Marks every message read, on the server too; when the store refused, nothing is marked or sent and
    // the agent is told.
    void markAllRead();

signals:
    // Rows came, went or moved: the list is shown again as a whole.
    void changed();
    // Only these rows' values changed, in place.
    void rowsChanged(const QList<int>& rows);
    // A save touched the conversations: the badge may read otherwise.
    void conversationsSaved();

private:
    // Lists the store's conversations from now on.
    void follow(std::shared_ptr<store::Store> store);
    void storeChanged(const store::StoreChanges& changes);
    // Builds the rows again, reading only those of the dirty conversations and
    // those not built before, and says what changed.
    void rebuild();
    // Asks the server for the flag and stores the new mark once it agrees.
    void changeFlag(store::ObjectId partnerId, qint64 newMark, qint64 flag);

    std::weak_ptr<Session> session_;
    std::shared_ptr<store::Store> store_;
    std::unique_ptr<store::LiveResults<LastMessageDB>> results_;
    int filter_ = 0;
    int storeToken_ = 0;
    std::vector<ConversationRow> rows_;
    // The conversations of rows_, in the same order.
    std::vector<LastMessageDB> listed_;
    // The partners and last messages the rows were read from.
    FollowedRows followed_;
    std::unordered_set<store::ObjectId> dirty_;
    bool windowMoved_ = false;
    bool orderHeld_ = false;
    // Set by a new filter: its rows are listed by time even while the order is held.
    bool filterChanged_ = false;
    // An order of the rows shown before another replaced it.
    struct ShownOrder {
        qint64 replacedAtMs = 0;
        std::vector<store::ObjectId> ids;
    };
    // The orders replaced as lately as a press still to come may aim (Clock::kInputReachMs and kAimMs
    // back), oldest first.
    std::deque<ShownOrder> replaced_;
};
