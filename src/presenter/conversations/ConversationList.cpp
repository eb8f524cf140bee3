/*
 * Keeps the conversation list's rows in step with the store and carries out the agent's actions on
 * them. A save arrives in two steps: the live window's observer notes which conversations changed
 * or moved, then storeChanged() adds those whose partner or last message changed, and rebuild()
 * turns both notes into new rows and at most one signal about them. A new filter or a released
 * hold goes through the same rebuild(). The actions leave the rows alone: what they store comes
 * back as a save like any other.
 */
#include "presenter/conversations/ConversationList.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/CustomerBodies.h"
#include "protocol/MessageModel.h"

#include <QPointer>

#include <algorithm>

namespace {

// Conversations still listed (by the index of the list's query).
store::Predicate notHidden() {
    return store::key(&LastMessageDB::isHide) == false;
}

// Marks 2 and 3 must match exactly, while 1 takes in the lower ones too. IFNULL counts a missing
// mark as 0, so such a conversation passes filter 1 (0 <= 1) but not filter 2 (0 = 2). Any other
// value filters by the hidden flag alone.
store::Predicate filterPredicate(int filter) {
    switch (filter) {
    case 3:
    case 2:
        return notHidden() &&
               store::Predicate("IFNULL(\"markState\", 0) = ?", {store::Value(qint64(filter))});
    case 1:
        return notHidden() && store::Predicate("IFNULL(\"markState\", 0) <= ?", {store::Value(qint64(1))});
    default:
        return notHidden();
    }
}

// Filter, order and limit form one query, so a filter yields the newest 50 conversations with that
// mark, not the marked ones among the newest 50.
store::Fetch<LastMessageDB> request(int filter) {
    return {filterPredicate(filter),
            // Of one second, the later arrival first.
            {store::desc(&LastMessageDB::msgDate), store::desc(&LastMessageDB::msgArrival)},
            ConversationList::kFetchLimit,
            std::nullopt};
}

// The text folded for a case- and accent-blind comparison.
QString folded(const QString& text) {
    QString out;
    // Form D splits an accented letter into its base and a combining mark, and the mark is
    // dropped: "É" becomes "E" and U+0301, then "E", and case folding makes it "e".
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c);
        }
    }
    return out.toCaseFolded();
}

} // namespace

ConversationList::ConversationList(std::shared_ptr<store::Store> store, QObject* parent) : Presenter(parent) {
    follow(std::move(store));
}

ConversationList::ConversationList(const std::shared_ptr<Session>& session, QObject* parent)
    : ConversationList(session ? session->store() : nullptr, parent) {
    session_ = session;
    // Made while the store was still being opened: the list fills once it has opened.
    whenStoreOpen(session, [this] {
        const std::shared_ptr<Session> owner = session_.lock();
        // If the session's store was open at construction, the list follows it already; a second
        // follow() would add another observer and lose the token of the first.
        if (owner && !store_ && owner->store()) {
            follow(owner->store());
            emit conversationsSaved();
        }
    });
}

void ConversationList::follow(std::shared_ptr<store::Store> store) {
    store_ = std::move(store);
    if (!store_) {
        return;
    }
    try {
        results_ = std::make_unique<store::LiveResults<LastMessageDB>>(store_, request(filter_));
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("error: the conversation list cannot be read: %1")
                      .arg(QString::fromUtf8(e.what())));
        // storeToken_ stays 0 and results_ null here: the list remains empty, and setFilter() only
        // remembers its value.
        return;
    }
    results_->setOnChange([this](const store::ResultChanges& changes) {
        // The window's own observer runs before this list's: what it saw is
        // built with the partners' changes of the same save, once.
        windowMoved_ =
            windowMoved_ || !changes.inserted.empty() || !changes.deleted.empty() || !changes.moved.empty();
        const auto& objects = results_->objects();
        for (const int index : changes.updated) {
            dirty_.insert(objects[size_t(index)].id);
        }
        // A row moves because its values changed (a newer line): it is read again too.
        for (const auto& [before, now] : changes.moved) {
            dirty_.insert(objects[size_t(now)].id);
        }
    });
    // Registered after the window's, so it runs after it on every save.
    storeToken_ = store_->addObserver([this](const store::StoreChanges& changes) { storeChanged(changes); });
    rebuild();
}

// The observer holds a plain pointer to this list, and the shared store may outlive it: without
// the removal the next save would call into a destroyed object.
ConversationList::~ConversationList() {
    if (store_ && storeToken_ != 0) {
        store_->removeObserver(storeToken_);
    }
}

void ConversationList::setFilter(int filter) {
    filter_ = filter;
    if (!results_) {
        return;
    }
    try {
        results_->setRequest(request(filter));
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("error: the conversation list cannot be read: %1")
                      .arg(QString::fromUtf8(e.what())));
    }
    windowMoved_ = true;
    filterChanged_ = true;
    rebuild();
}

void ConversationList::setOrderHeld(bool held) {
    if (held == orderHeld_) {
        return;
    }
    orderHeld_ = held;
    // Taking the hold needs no rebuild, as the rows shown are the ones to keep. Releasing it does,
    // and since each rebuild during the hold cleared windowMoved_, the flag has to be set again.
    if (!held && results_) {
        // The order catches up with what came while it was held.
        windowMoved_ = true;
        rebuild();
    }
}

void ConversationList::storeChanged(const store::StoreChanges& changes) {
    // The partners and last messages of the listed rows, by id.
    followed_.dirtyFrom(changes, dirty_);
    bool conversationsTouched = false;
    for (const auto& change : changes.changes) {
        if (change.table == LastMessageDB::entityName) {
            conversationsTouched = true;
        } else if (change.table == MessageTipDB::entityName) {
            // A tip changes the summary of the message it belongs to; tips are rare.
            for (const ConversationRow& row : rows_) {
                // The tip's own message is not looked up: each row with a last message is read
                // again, and those that come out equal are not reported.
                if (row.lastMessageId != 0) {
                    dirty_.insert(row.id);
                }
            }
        }
    }
    if (!dirty_.empty() || windowMoved_) {
        rebuild();
    }
    // Sent even when no listed row changed, since the unread total also counts conversations
    // outside the filter and the limit. Coming after the rebuild, it lets a receiver find the new
    // rows.
    if (conversationsTouched) {
        emit conversationsSaved();
    }
}

// Settles the order, takes over or reads each row, records the order being replaced, then swaps in
// the new state and signals. rows_ must stay untouched until the swap, because the steps before it
// compare against it.
void ConversationList::rebuild() {
    static const std::deque<LastMessageDB> none;
    const std::deque<LastMessageDB>& objects = results_ ? results_->objects() : none;
    std::unordered_map<store::ObjectId, size_t> before;
    for (size_t i = 0; i < rows_.size(); ++i) {
        before.emplace(rows_[i].id, i);
    }
    // The order shown: by time, or, while held, the rows shown before in their places (those still
    // listed) and the new ones after them.
    std::vector<size_t> order;
    order.reserve(objects.size());
    const bool held = orderHeld_ && !filterChanged_;
    // Say A, B, C are shown, B was hidden and D is new, so the window holds D, C, A. The shown
    // rows give A (index 2) and C (index 1), B is not found, and D (index 0) is added as not
    // placed: A, C, D.
    if (held) {
        std::unordered_map<store::ObjectId, size_t> listed;
        for (size_t i = 0; i < objects.size(); ++i) {
            listed.emplace(objects[i].id, i);
        }
        std::vector<char> placed(objects.size(), 0);
        for (const ConversationRow& row : rows_) {
            if (const auto at = listed.find(row.id); at != listed.end()) {
                order.push_back(at->second);
                placed[at->second] = 1;
            }
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!placed[i]) {
                order.push_back(i);
            }
        }
    } else {
        for (size_t i = 0; i < objects.size(); ++i) {
            order.push_back(i);
        }
    }
    // While held, moves inside the window do not shift the places shown, so only the row count and
    // the comparison of places in the loop below decide.
    bool moved = (windowMoved_ && !held) || objects.size() != rows_.size();
    std::vector<ConversationRow> next;
    next.reserve(objects.size());
    std::vector<LastMessageDB> listed;
    listed.reserve(objects.size());
    QList<int> changedRows;
    for (size_t i = 0; i < order.size(); ++i) {
        const LastMessageDB& conversation = objects[order[i]];
        listed.push_back(conversation);
        const auto old = before.find(conversation.id);
        moved = moved || old == before.end() || old->second != i;
        if (old != before.end() && !dirty_.contains(conversation.id)) {
            next.push_back(rows_[old->second]);
            continue;
        }
        ConversationRow row = ConversationRow::read(conversation, store_->main());
        if (old == before.end() || !(row == rows_[old->second])) {
            changedRows.append(int(i));
        }
        next.push_back(std::move(row));
    }
    if (filterChanged_) {
        // Rows the agent chose to see in place of the others: nothing shown before is aimed at.
        replaced_.clear();
    } else if (!std::ranges::equal(rows_, next, {}, &ConversationRow::id, &ConversationRow::id)) {
        const qint64 now = Clock::instance().monotonicMs();
        // A press still to come may be dated as far back as input is, and aims kAimMs before that: an
        // order replaced earlier is asked for by none of them.
        while (!replaced_.empty() && replaced_.front().replacedAtMs <= now - Clock::kInputReachMs - kAimMs) {
            replaced_.pop_front();
        }
        // Entries are appended with a monotonic time, which keeps the deque oldest first; the
        // trimming above and the search in rowAimedAt() rely on that.
        ShownOrder shown{now, {}};
        shown.ids.reserve(rows_.size());
        for (const ConversationRow& row : rows_) {
            shown.ids.push_back(row.id);
        }
        replaced_.push_back(std::move(shown));
    }
    rows_ = std::move(next);
    listed_ = std::move(listed);
    followed_.clear();
    for (const ConversationRow& row : rows_) {
        followed_.follow(UserDB::entityName, row.partnerId, row.id);
        followed_.follow(MessageDB::entityName, row.lastMessageId, row.id);
    }
    // The marks are cleared before any signal, so a receiver that calls setFilter() or
    // setOrderHeld() rebuilds from a finished state.
    dirty_.clear();
    windowMoved_ = false;
    filterChanged_ = false;
    // changedRows holds places in the new order, of use to a view only when no row moved;
    // otherwise changed() covers the new values too.
    if (moved) {
        emit changed();
    } else if (!changedRows.isEmpty()) {
        emit rowsChanged(changedRows);
    }
}

std::optional<ConversationRow> ConversationList::rowAimedAt(int place, qint64 pressedAtMs) const {
    if (place < 0) {
        return std::nullopt;
    }
    // With kAimMs at 600, let orders have been replaced at 10000 and 10300. A press at 10500 aims
    // at 9900 and gets the order replaced at 10000. One at 10700 aims at 10100 and gets the order
    // replaced at 10300. One at 11000 aims at 10400, finds no later replacement and takes the
    // present rows.
    const qint64 aimedAt = pressedAtMs - kAimMs;
    // The order shown when the person aimed: the first one replaced after that moment, else this one.
    const auto shown = std::ranges::find_if(
        replaced_, [aimedAt](const ShownOrder& order) { return order.replacedAtMs > aimedAt; });
    if (shown == replaced_.end()) {
        return size_t(place) < rows_.size() ? std::optional(rows_[size_t(place)]) : std::nullopt;
    }
    if (size_t(place) >= shown->ids.size()) {
        return std::nullopt;
    }
    const store::ObjectId id = shown->ids[size_t(place)];
    // The old order gives only the id; the row returned carries its present values, wherever it
    // stands now.
    const auto row = std::ranges::find(rows_, id, &ConversationRow::id);
    return row != rows_.end() ? std::optional(*row) : std::nullopt;
}

std::vector<ConversationRow> ConversationList::search(const QString& text) const {
    std::vector<ConversationRow> found;
    const QString needle = folded(text);
    for (const ConversationRow& row : rows_) {
        if (folded(row.filterName).contains(needle)) {
            found.push_back(row);
        }
    }
    return found;
}

std::optional<UserDB> ConversationList::partner(const ConversationRow& row) const {
    return store_ && row.hasPartner() ? store_->main().get<UserDB>(row.partnerId) : std::nullopt;
}

qint64 ConversationList::unreadTotal() const {
    return store_ ? unreadTotal(store_->main()) : 0;
}

// Counts of 0 or less are left out, so a negative one cannot lower the total: 3, -1 and 5 give 8.
qint64 ConversationList::unreadTotal(const store::Context& context) {
    return context.sum(&LastMessageDB::unReadCount,
                       notHidden() && store::key(&LastMessageDB::unReadCount) > qint64(0));
}

QString ConversationList::badgeText(qint64 total) {
    if (total <= 0) {
        return QString();
    }
    return total >= 100 ? QStringLiteral("...") : QString::number(total);
}

// The stored mark and the server's flag number the states differently: a tick is 2 in both, a star
// is mark 3 but flag 1, and none is mark 1 but flag 0. There is one mark per customer, so ticking
// a starred one (shown 3) asks for flag 2, and the mark 2 then replaces the 3.
void ConversationList::tick(const ConversationRow& row, qint64 shownMark) {
    Log::info(QStringLiteral("点击勾"));
    // The server's flag codes: 0 clear, 1 star, 2 tick.
    changeFlag(row.partnerId, shownMark == 2 ? 1 : 2, shownMark == 2 ? 0 : 2);
}

void ConversationList::star(const ConversationRow& row, qint64 shownMark) {
    Log::info(QStringLiteral("点击星"));
    changeFlag(row.partnerId, shownMark == 3 ? 1 : 3, shownMark == 3 ? 0 : 1);
}

void ConversationList::changeFlag(store::ObjectId partnerId, qint64 newMark, qint64 flag) {
    const std::shared_ptr<Session> session = session_.lock();
    const std::optional<UserDB> partner =
        session && store_ && partnerId != 0 ? store_->main().get<UserDB>(partnerId) : std::nullopt;
    if (!partner) {
        return;
    }
    // Shown only after the checks, so that no early return leaves it standing; the answer ends it.
    emit busy(QStringLiteral("设置中"));
    // The answer is stored also when the list has gone meanwhile; only telling the agent needs it.
    session->outgoing().SetUserFlag(
        *partner, flag,
        [self = QPointer<ConversationList>(this), store = std::weak_ptr<store::Store>(store_), partnerId,
         newMark](const std::shared_ptr<MessageModel>& reply) {
            const auto body = reply ? reply->body<Set_Customer_Flag_Down>() : nullptr;
            // Held weakly, so a pending answer does not keep the store alive. If the store has
            // gone, saved stays false and the agent is told of a failure.
            const std::shared_ptr<store::Store> stored = store.lock();
            bool saved = false;
            if (body && body->resultCode.toInteger() == 1 && stored) {
                saved = stored->write([&](store::WriteContext& w) {
                    if (auto user = w.get<UserDB>(partnerId)) {
                        user->setUserMarkState(w, int(newMark));
                    }
                });
                if (!saved) {
                    Log::info(QStringLiteral("error: the customer's new mark was not stored"));
                }
            }
            if (self) {
                emit self->busyEnded();
                emit self->toast(saved ? QStringLiteral("设置成功") : QStringLiteral("设置失败"));
            }
        });
}

// The row is not removed here: once isHide is saved, it no longer meets the window's query. A
// failure is logged and returned, while hideAll() shows a toast as well.
bool ConversationList::hide(store::ObjectId conversation) {
    Log::info(QStringLiteral("删除最近记录"));
    if (!store_) {
        return false;
    }
    const bool saved = store_->write([conversation](store::WriteContext& w) {
        if (auto stored = w.get<LastMessageDB>(conversation)) {
            w.set(*stored, &LastMessageDB::isHide, std::optional<bool>(true));
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: the conversation was not hidden"));
    }
    return saved;
}

bool ConversationList::hideAll() {
    Log::info(QStringLiteral("清空最近会话"));
    if (!store_) {
        return false;
    }
    const bool saved = store_->write([](store::WriteContext& w) { LastMessageDB::hideAll(w); });
    if (!saved) {
        Log::info(QStringLiteral("error: the conversation list was not cleared"));
        emit toast(QStringLiteral("清空最近会话失败，请稍后重试"));
    }
    return saved;
}

void ConversationList::markAllRead() {
    Log::info(QStringLiteral("全部标记已读"));
    const std::shared_ptr<Session> session = session_.lock();
    if (session && !session->outgoing().readAllMsg()) {
        emit toast(QStringLiteral("全部标记已读失败，请稍后重试"));
    }
}
