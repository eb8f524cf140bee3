#include "presenter/chat/ChatConversation.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "Utility/LongText.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "request/HttpGoodsRequests.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

std::vector<store::Sort> oldestFirst() {
    return {store::asc(&MessageDB::msgDate), store::asc(&MessageDB::msgIdLL),
            store::asc(&MessageDB::subMsgId)};
}

std::vector<store::Sort> newestFirst() {
    return {store::desc(&MessageDB::msgDate), store::desc(&MessageDB::msgIdLL),
            store::desc(&MessageDB::subMsgId)};
}

store::Predicate idIn(const std::vector<qint64>& ids) {
    std::string marks;
    std::vector<store::Value> values;
    for (qint64 id : ids) {
        marks += marks.empty() ? "?" : ",?";
        values.emplace_back(id);
    }
    return store::Predicate("id IN (" + marks + ")", std::move(values));
}

// The n newest rows that match, for their ids: none of their texts is read.
store::Fetch<MessageDB> idsOnly(const store::Predicate& where, int n) {
    return {where, newestFirst(), n, std::nullopt,
            store::TextStart<MessageDB>{&MessageDB::msgContent, 0, &MessageDB::msgContentCut}};
}

// The rows of one save of a flag set in pieces: a few milliseconds of the writer's, so that the saves of
// incoming lines never wait long behind it, and a round of changes the main thread takes in at once.
constexpr int kPieceRows = 1000;

// Sets the column on every row that matches, off the main thread, one save of at most kPieceRows rows
// after another until none is left; then done runs on the main thread, with whether every save went
// through (never, once the store has closed). The rows are read in no order: any order of the condition's
// index, each piece as cheap as the first however many pieces came before it. Rows that come to match
// meanwhile are set too.
void setInPieces(std::weak_ptr<store::Store> owner, store::Predicate where, store::Assignment assignment,
                 std::function<void(bool saved)> done) {
    dispatch::runOnPool([owner = std::move(owner), where = std::move(where),
                         assignment = std::move(assignment), done = std::move(done)]() mutable {
        // A store closed meanwhile (its session ended) keeps what is left for the chat's next opening.
        const std::shared_ptr<store::Store> store = owner.lock();
        if (!store) {
            return;
        }
        size_t found = 0;
        const bool saved = store->write([&](store::WriteContext& context) {
            std::vector<qint64> ids;
            for (const auto& row : context.fetch(store::Fetch<MessageDB>{
                     where,
                     {},
                     kPieceRows,
                     std::nullopt,
                     store::TextStart<MessageDB>{&MessageDB::msgContent, 0, &MessageDB::msgContentCut}})) {
                ids.push_back(row.id);
            }
            found = ids.size();
            if (!ids.empty()) {
                context.updateWhere<MessageDB>(idIn(ids), {assignment});
            }
        });
        if (saved && found == size_t(kPieceRows)) {
            setInPieces(std::move(owner), std::move(where), std::move(assignment), std::move(done));
            return;
        }
        dispatch::runOnMain([done = std::move(done), saved] { done(saved); });
    });
}

} // namespace

ChatConversation::ChatConversation(const std::shared_ptr<Session>& session, UserDB partner, QObject* parent)
    : Presenter(parent), session_(session), store_(session ? session->store() : nullptr),
      partner_(std::move(partner)) {}

ChatConversation::~ChatConversation() {
    setShown(false);
    if (store_ && storeToken_ != 0) {
        store_->removeObserver(storeToken_);
    }
    results_.reset();
}

// ---------------------------------------------------------------- the window

void ChatConversation::initMsg() {
    if (!store_) {
        return;
    }
    // Writing a row's flag writes the whole row again, its text too, which may be megabytes. So the
    // rows a first page most likely shows again stay shown: the next page counts them as emptied from
    // the window and writes only the rows whose flag it changes.
    const store::Ref<UserDB> owner(partner_.id);
    std::vector<qint64> kept;
    std::optional<MessageDB> floor;
    for (auto& row : store_->main().fetch(idsOnly(MessageDB::inWindow(owner), ChatRules::kPageRows + 1))) {
        if (kept.size() < size_t(ChatRules::kPageRows)) {
            kept.push_back(row.id);
        } else {
            floor = std::move(row);
        }
    }
    keptShown_ = std::move(kept);
    if (!floor) {
        return; // nothing beyond the page
    }
    // The rest of the window may be every line that came since the chat was last open, hundreds of
    // thousands after a long day: it leaves the window off the main thread, in pieces, and until it has
    // the window starts after its newest row, so that it is never read.
    floor_ = floor;
    const quint64 serial = ++emptying_;
    rereadWindow();
    // The floor and every row before it, in the order of the window's index.
    const std::vector<store::Value> key{store::Context::sortValue(*floor, "msgDate"),
                                        store::Context::sortValue(*floor, "msgIdLL"),
                                        store::Context::sortValue(*floor, "subMsgId")};
    store::Predicate beyond = store::afterRow(newestFirst(), key, floor->id) ||
                              store::Predicate("id = ?", {store::Value(floor->id)});
    if (floor->msgDate) {
        beyond = store::key(&MessageDB::msgDate) <= *floor->msgDate && beyond;
    }
    QPointer<ChatConversation> self(this);
    setInPieces(store_, MessageDB::inWindow(owner) && beyond,
                store::assign(&MessageDB::showMsg, std::optional<bool>(false)), [self, serial](bool saved) {
                    if (self) {
                        self->windowEmptied(serial, saved);
                    }
                });
}

store::Fetch<MessageDB> ChatConversation::windowRequest() const {
    const store::Ref<UserDB> owner(partner_.id);
    store::Predicate where = MessageDB::inWindow(owner) && store::key(&MessageDB::msgReady) == true;
    if (floor_ && floor_->msgDate) {
        // Stated apart from the keyset bound, so that the read starts at the floor in the window's index.
        where = where && store::key(&MessageDB::msgDate) >= *floor_->msgDate;
    }
    // A row shows only the start of a huge text: the rest is never read for the window.
    return {
        where, oldestFirst(), 0, floor_,
        store::TextStart<MessageDB>{&MessageDB::msgContent, LongText::kReadBytes, &MessageDB::msgContentCut}};
}

void ChatConversation::rereadWindow() {
    if (!results_) {
        return;
    }
    try {
        results_->setRequest(windowRequest());
    } catch (const std::exception& e) {
        Log::info(
            QStringLiteral("error: the conversation cannot be read: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ChatConversation::windowEmptied(quint64 serial, bool saved) {
    if (!saved) {
        Log::info(QStringLiteral("chat: the conversation's window could not be emptied"));
    }
    // A later emptying under way goes on with its own floor.
    if (serial != emptying_) {
        return;
    }
    // The window holds what it shows: it is read whole from now on, and the pages asked meanwhile come.
    floor_.reset();
    rereadWindow();
    const int pages = std::exchange(pagesWaiting_, 0);
    if (pages > 0) {
        showMsgInLimit(pages);
    }
}

void ChatConversation::initFetchresultsAll() {
    if (!store_ || results_) {
        return;
    }
    initMsg();
    try {
        results_ = std::make_unique<store::LiveResults<MessageDB>>(store_, windowRequest());
    } catch (const std::exception& e) {
        Log::info(
            QStringLiteral("error: the conversation cannot be read: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    results_->setOnChange([this](const store::ResultChanges& changes) { windowChanged(changes); });
    // Registered after the window's, so it runs after it on every save.
    storeToken_ = store_->addObserver([this](const store::StoreChanges& changes) { storeChanged(changes); });
    rebuild(true, {});
}

const std::deque<MessageDB>& ChatConversation::messages() const {
    static const std::deque<MessageDB> none;
    return results_ ? results_->objects() : none;
}

void ChatConversation::showMsgInLimit(int n) {
    if (!store_) {
        return;
    }
    // Rows still leaving the window would be taken for shown ones: the page comes once they have left.
    if (floor_) {
        pagesWaiting_ += n;
        return;
    }
    const store::Ref<UserDB> owner(partner_.id);
    std::vector<qint64> kept;
    kept.swap(keptShown_);
    // The rows the window was emptied of but kept shown count as hidden.
    const auto older =
        store_->main().fetch(idsOnly(store::key(&MessageDB::showOwner) == owner &&
                                         (store::key(&MessageDB::showMsg) == false || idIn(kept)),
                                     n));
    std::vector<qint64> show;
    for (const auto& row : older) {
        if (std::find(kept.begin(), kept.end(), row.id) == kept.end()) {
            show.push_back(row.id);
        }
    }
    std::vector<qint64> hide;
    for (const qint64 id : kept) {
        if (std::none_of(older.begin(), older.end(), [id](const MessageDB& row) { return row.id == id; })) {
            hide.push_back(id);
        }
    }
    if (show.empty() && hide.empty()) {
        return;
    }
    const bool saved = store_->write([&show, &hide](store::WriteContext& context) {
        if (!hide.empty()) {
            context.updateWhere<MessageDB>(idIn(hide),
                                           {store::assign(&MessageDB::showMsg, std::optional<bool>(false))});
        }
        if (!show.empty()) {
            context.updateWhere<MessageDB>(idIn(show),
                                           {store::assign(&MessageDB::showMsg, std::optional<bool>(true))});
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: older rows could not be shown"));
    }
}

void ChatConversation::windowChanged(const store::ResultChanges& changes) {
    const auto& objects = messages();
    pendingReload_ = pendingReload_ || !changes.deleted.empty() || !changes.moved.empty();
    for (const int index : changes.updated) {
        dirty_.insert(objects[size_t(index)].id);
    }
    // A row moves when its date or server number changed (its acknowledgement): it is read again too.
    for (const auto& [from, to] : changes.moved) {
        dirty_.insert(objects[size_t(to)].id);
    }
    for (const int index : changes.inserted) {
        pendingInserted_.insert(objects[size_t(index)].id);
    }
}

void ChatConversation::storeChanged(const store::StoreChanges& changes) {
    bool partnerTouched = false;
    for (const auto& change : changes.changes) {
        if (change.table == UserDB::entityName) {
            if (change.id == partner_.id) {
                partnerTouched = true;
            }
            // Every row of a sender shows the head and name of the copy of him the rows share, so that
            // copy tells whether they all are out of date. The partner's row changes with every message
            // he sends; the rows are not read again for that.
            const auto& rows = followed_.followers(change);
            if (!rows.empty() && senderOutOfDate(change.id)) {
                dirty_.insert(rows.begin(), rows.end());
            }
        } else if (change.table == MessageExtendInfoDB::entityName) {
            const auto& rows = followed_.followers(change);
            dirty_.insert(rows.begin(), rows.end());
            // A card new to the window dirties the message it belongs to.
            if (rows.empty() && change.kind != store::StoreChanges::Kind::Deleted) {
                if (const auto card = store_->main().get<MessageExtendInfoDB>(change.id)) {
                    dirty_.insert(card->owerMsg.id);
                }
            }
        } else if (change.table == MessageTipDB::entityName) {
            // Tips are rare: the tip's message is read again whatever the change.
            if (const auto tip = store_->main().get<MessageTipDB>(change.id)) {
                dirty_.insert(tip->msgOwner.id);
            } else {
                for (const ChatRow& row : rows_) {
                    if (row.tip || row.message.isTransferTip.value_or(false)) {
                        dirty_.insert(row.id());
                    }
                }
            }
        }
    }
    if (partnerTouched) {
        if (auto fresh = store_->main().get<UserDB>(partner_.id)) {
            partner_ = std::move(*fresh);
            emit partnerChanged();
        }
    }
    // Only rows in the window count.
    bool any = pendingReload_ || !pendingInserted_.empty();
    if (!any && !dirty_.empty()) {
        for (const ChatRow& row : rows_) {
            if (dirty_.contains(row.id())) {
                any = true;
                break;
            }
        }
    }
    if (!any) {
        dirty_.clear();
        return;
    }
    const auto& objects = messages();
    QList<int> appendedRows;
    bool reload = pendingReload_;
    if (!reload && !pendingInserted_.empty()) {
        // Rows added at the end keep every row before them in place.
        const size_t first = objects.size() - pendingInserted_.size();
        reload = first != rows_.size();
        for (size_t i = first; !reload && i < objects.size(); ++i) {
            reload = !pendingInserted_.contains(objects[i].id);
            appendedRows.append(int(i));
        }
    }
    rebuild(reload, reload ? QList<int>() : appendedRows);
}

void ChatConversation::rebuild(bool reload, const QList<int>& appendedRows) {
    const auto& objects = messages();
    const store::Context& context = store_->main();
    QList<int> changedRows;
    QList<int> rowsNow;
    if (reload) {
        std::unordered_map<store::ObjectId, size_t> before;
        for (size_t i = 0; i < rows_.size(); ++i) {
            before.emplace(rows_[i].id(), i);
        }
        rowsNow.fill(-1, qsizetype(rows_.size()));
        std::deque<ChatRow> next;
        for (const MessageDB& m : objects) {
            const auto old = before.find(m.id);
            if (old != before.end()) {
                rowsNow[qsizetype(old->second)] = int(next.size());
            }
            if (old != before.end() && !dirty_.contains(m.id)) {
                next.push_back(std::move(rows_[old->second]));
            } else {
                next.push_back(readRow(m, context));
                afterBuilt(next.back());
            }
        }
        rows_ = std::move(next);
        followed_.clear();
        for (size_t i = 0; i < rows_.size(); ++i) {
            rows_[i].placeAfter(i > 0 ? &rows_[i - 1] : nullptr, int(i));
            follow(rows_[i]);
        }
    }
    const auto readAgain = [&](size_t i) {
        rows_[i] = readRow(objects[i], context);
        afterBuilt(rows_[i]);
        follow(rows_[i]);
        rows_[i].placeAfter(i > 0 ? &rows_[i - 1] : nullptr, int(i));
        changedRows.append(int(i));
        // The row below follows this one's date with its time line.
        if (i + 1 < rows_.size()) {
            rows_[i + 1].placeAfter(&rows_[i], int(i + 1));
            changedRows.append(int(i + 1));
        }
    };
    if (!reload) {
        // A burst only adds rows to a long window: it is gone through for the rows read again only.
        for (size_t i = 0; !dirty_.empty() && i < rows_.size(); ++i) {
            if (dirty_.contains(rows_[i].id())) {
                readAgain(i);
            }
        }
        for (const int index : appendedRows) {
            rows_.push_back(readRow(objects[size_t(index)], context));
            afterBuilt(rows_.back());
            follow(rows_.back());
            rows_.back().placeAfter(index > 0 ? &rows_[size_t(index) - 1] : nullptr, index);
        }
    }
    // A save off the main thread is told after it is committed, so a row read for an earlier save may
    // already show a sender renamed by a later one; when the rename is told, the rows' shared copy is
    // no longer out of date. The rows still showing the old head or name are read again now.
    if (!renewedSenders_.empty()) {
        const size_t before = rows_.size() - size_t(appendedRows.size());
        for (size_t i = 0; i < before; ++i) {
            const auto& sender = rows_[i].sender;
            if (sender && renewedSenders_.contains(sender->id) &&
                !showsSame(*sender, *senders_[sender->id])) {
                readAgain(i);
            }
        }
        renewedSenders_.clear();
        std::sort(changedRows.begin(), changedRows.end());
    }
    dirty_.clear();
    pendingInserted_.clear();
    pendingReload_ = false;
    if (!emptyTips_.empty()) {
        QPointer<ChatConversation> self(this);
        dispatch::runOnMain([self] {
            if (self) {
                self->detachEmptyTips();
            }
        });
    }
    if (reload) {
        emit reloaded(rowsNow);
        return;
    }
    // Rows added at the end are told as added also when rows before them changed in the same round:
    // the list follows them a screen at a time, each painted, where a reload of the whole list would
    // leap to the last. The rows before keep their places, so the changed ones are told after.
    if (!appendedRows.isEmpty()) {
        emit appended(appendedRows);
    }
    if (!changedRows.isEmpty()) {
        changedRows.erase(std::unique(changedRows.begin(), changedRows.end()), changedRows.end());
        emit rowsChanged(changedRows);
    }
}

ChatRow ChatConversation::readRow(const MessageDB& message, const store::Context& context) {
    ChatRow row = ChatRow::read(message, context, false);
    // Rows of one sender share one copy of him while he is as stored then: a long chat holds
    // thousands of the customer's rows.
    if (row.sender) {
        std::shared_ptr<const UserDB>& known = senders_[row.sender->id];
        const auto& fields = UserDB::info().fields;
        const bool same = known && std::all_of(fields.begin(), fields.end(), [&](const auto& field) {
                              return field.get(*known) == field.get(*row.sender);
                          });
        if (same) {
            row.sender = known;
        } else {
            if (known && !showsSame(*known, *row.sender)) {
                renewedSenders_.insert(row.sender->id);
            }
            known = row.sender;
        }
    }
    return row;
}

void ChatConversation::follow(const ChatRow& row) {
    followed_.follow(UserDB::entityName, row.message.sender.id, row.id());
    if (row.card) {
        followed_.follow(MessageExtendInfoDB::entityName, row.card->id, row.id());
    }
}

bool ChatConversation::senderOutOfDate(store::ObjectId userId) const {
    const auto known = senders_.find(userId);
    const auto user = store_->main().get<UserDB>(userId);
    if (known == senders_.end() || !known->second || !user) {
        return true;
    }
    return !showsSame(*user, *known->second);
}

bool ChatConversation::showsSame(const UserDB& a, const UserDB& b) {
    return a.headImg.value_or(QString()) == b.headImg.value_or(QString()) &&
           a.nick.value_or(QString()) == b.nick.value_or(QString());
}

void ChatConversation::afterBuilt(const ChatRow& row) {
    const MessageDB& m = row.message;
    if (row.emptyTip != 0 && !m.isTransferTip.value_or(false)) {
        // A tip without text is detached, so that no empty box waits for it.
        emptyTips_.push_back(row.emptyTip);
    }
    // A sent link without its card's title asks for the link's information, once per message.
    if (row.kind == ChatRules::CellKind::SenderLink && !row.cardHasTitle() &&
        !linkInfoAsked_.contains(m.id)) {
        linkInfoAsked_.insert(m.id);
        if (const std::shared_ptr<Session> session = session_.lock()) {
            session->incoming().getLinkInfoWithUrl(
                ChatRules::matchedAddress(m.msgContent.value_or(QString())), m.msgTmpId.value_or(QString()));
        }
    }
}

void ChatConversation::detachEmptyTips() {
    std::vector<store::ObjectId> tips;
    tips.swap(emptyTips_);
    const bool saved = store_->write([&tips](store::WriteContext& context) {
        for (const store::ObjectId id : tips) {
            if (auto tip = context.get<MessageTipDB>(id)) {
                context.set(*tip, &MessageTipDB::msgOwner, store::Ref<MessageDB>());
            }
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: tips without text could not be detached"));
    }
}

void ChatConversation::rowShown(int index) {
    if (index < 0 || size_t(index) >= rows_.size()) {
        return;
    }
    const MessageDB& m = rows_[size_t(index)].message;
    if (m.readed.value_or(false) || m.isVoice.value_or(false)) {
        // Voice clips count as read only once heard.
        return;
    }
    if (std::find(toMarkRead_.begin(), toMarkRead_.end(), m.id) != toMarkRead_.end()) {
        return;
    }
    toMarkRead_.push_back(m.id);
    if (toMarkRead_.size() == 1) {
        QPointer<ChatConversation> self(this);
        dispatch::runOnMain([self] {
            if (self) {
                self->markShownRead();
            }
        });
    }
}

void ChatConversation::markShownRead() {
    // Rows laid out under another screen or in a minimised window wait until the agent sees them.
    if (!store_ || !shown_ || toMarkRead_.empty()) {
        return;
    }
    std::vector<qint64> ids(toMarkRead_.begin(), toMarkRead_.end());
    toMarkRead_.clear();
    // Saved off the main thread: writing a row's flag writes the whole row again, its text too, which
    // may be megabytes. The list follows once the save is committed.
    dispatch::runOnPool([store = store_, ids = std::move(ids)] {
        const bool saved = store->write([&ids](store::WriteContext& context) {
            context.updateWhere<MessageDB>(idIn(ids),
                                           {store::assign(&MessageDB::readed, std::optional<bool>(true))});
        });
        if (!saved) {
            Log::info(QStringLiteral("chat: shown rows could not be marked read"));
        }
    });
}

void ChatConversation::updateReadMessageState() {
    if (!store_) {
        return;
    }
    const store::ObjectId userId = partner_.id;
    std::optional<std::tuple<qint64, QString, QString>> receipt;
    std::optional<qint64> readTo;
    const bool saved = store_->write([userId, &receipt, &readTo](store::WriteContext& context) {
        auto user = context.get<UserDB>(userId);
        if (!user) {
            return;
        }
        auto session = user->lastMessageRecord(context);
        if (!session) {
            return;
        }
        // Only its server number is needed: its text, which may be huge, is not read.
        const auto last = context.getWithTextStart(user->lastMessage.id, &MessageDB::msgContent, 0);
        context.set(*user, &UserDB::lastReadMsgIDLL, last ? last->msgIdLL : std::optional<qint64>());
        if (session->unReadCount.value_or(0) > 0) {
            session->unReadCount = 0;
            context.update(*session);
            session->updateUI(context);
            receipt = std::make_tuple(last ? last->msgIdLL.value_or(0) : 0, user->rawPin.value_or(QString()),
                                      user->appID.value_or(QString()));
        }
        if (last) {
            readTo = last->msgIdLL.value_or(0);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: the conversation could not be marked read"));
        return;
    }
    // The count and the last read line are saved above, at once; the lines themselves may be hundreds of
    // thousands after a long day: they are marked off the main thread, in pieces. An opening that ends
    // before they all are marks the rest.
    if (readTo) {
        setInPieces(
            store_,
            MessageDB::unread(store::Ref<UserDB>(userId)) && store::key(&MessageDB::msgIdLL) <= *readTo,
            store::assign(&MessageDB::readed, std::optional<bool>(true)), [](bool saved) {
                if (!saved) {
                    Log::info(QStringLiteral("chat: the conversation's lines could not be marked read"));
                }
            });
    }
    if (const std::shared_ptr<Session> session = session_.lock(); receipt && session) {
        session->outgoing().readMsg(std::get<0>(*receipt), std::get<1>(*receipt), std::get<2>(*receipt));
    }
}

void ChatConversation::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    const std::shared_ptr<Session> session = session_.lock();
    if (!session) {
        return;
    }
    const QString pin = partner_.pin.value_or(QString());
    if (!shown) {
        // Another conversation may have taken the place meanwhile.
        if (session->shownChat() == pin) {
            session->setShownChat(QString());
        }
        return;
    }
    // The pin first: a message stored before it is set is stored before the reading below.
    session->setShownChat(pin);
    updateReadMessageState();
    markShownRead();
}

QList<ChatCellPic> ChatConversation::chatPicArray() const {
    // Built anew at each call, so that pictures that arrived since are in it.
    QList<ChatCellPic> pictures;
    for (const ChatRow& row : rows_) {
        const MessageDB& m = row.message;
        if (!m.isPicture.value_or(false)) {
            continue;
        }
        ChatCellPic pic;
        if (m.getPictureStatus() == 0) {
            pic.image = m.getImage();
        } else {
            pic.url = m.mediaUrl.value_or(QString());
        }
        pic.mid = m.msgIdLL.value_or(0);
        pic.messageRow = m.id;
        pictures << pic;
    }
    return pictures;
}

// ---------------------------------------------------------------- remote history

QString ChatConversation::getExistMid(std::optional<qint64> base) const {
    if (!store_) {
        return QString();
    }
    const store::Ref<UserDB> owner(partner_.id);
    const store::Predicate where =
        store::key(&MessageDB::showOwner) == owner &&
        (base ? store::key(&MessageDB::msgIdLL) < *base : store::key(&MessageDB::msgIdLL) == qint64(0));
    std::vector<qint64> mids;
    for (const auto& row : store_->main().fetch<MessageDB>(where, newestFirst(), ChatRules::kPageRows)) {
        mids.push_back(row.msgIdLL.value_or(0));
    }
    return ChatRules::existMidText(base, mids);
}

void ChatConversation::addRemoteMessage(const QJsonObject& item) {
    // Stored by the session this chat was opened in: once it ended, its history is nobody's.
    if (const std::shared_ptr<Session> session = session_.lock(); session && !session->ended()) {
        session->incoming().dealRemoteMsg(item, false, partner_.rawPin);
    }
}

void ChatConversation::endLoad(bool scrollToBottom) {
    loadingOlder_ = false;
    emit historyEnded(scrollToBottom);
}

void ChatConversation::firstFetchRemoteMsg() {
    // The history is asked as the session this chat was opened in.
    const std::shared_ptr<Session> session = session_.lock();
    if (!session) {
        endLoad(false);
        return;
    }
    QPointer<ChatConversation> self(this);
    HttpGetRemoteMessages::requestWithCustomer(
        session->requestContext(), partner_.rawPin.value_or(QString()), 0, getExistMid(std::nullopt),
        [self](const QJsonValue& reply) {
            if (!self) {
                return;
            }
            const QJsonArray items = reply.toArray();
            if (items.isEmpty()) {
                self->endLoad(false);
                return;
            }
            self->initMsg();
            for (const QJsonValue& item : items) {
                self->addRemoteMessage(item.toObject());
            }
            self->showMsgInLimit(ChatRules::kPageRows);
            self->endLoad(true);
        },
        [self](const std::optional<RequestError>&) {
            if (self) {
                self->endLoad(false);
            }
        });
}

void ChatConversation::loadOlder() {
    if (loadingOlder_) {
        return;
    }
    loadingOlder_ = true;
    const std::shared_ptr<Session> session = session_.lock();
    if (session && session->settings().getRemoteMsg()) {
        if (rows_.empty()) {
            firstFetchRemoteMsg();
        } else {
            continueFetchRemoteMsg();
        }
        return;
    }
    if (rows_.empty()) {
        showMsgInLimit(ChatRules::kPageRows);
        endLoad(true);
        return;
    }
    // The page comes after the pull's spinner has shown a moment.
    QPointer<ChatConversation> self(this);
    dispatch::runOnMainAfter(500, [self] {
        if (self) {
            self->showMsgInLimit(ChatRules::kPageRows);
            self->endLoad(false);
        }
    });
}

void ChatConversation::continueFetchRemoteMsg() {
    // The base is the oldest shown row that has a server number; rows still
    // waiting for theirs say nothing about where the history stands.
    qint64 base = 0;
    for (const MessageDB& m : messages()) {
        if (m.msgIdLL.value_or(0) != 0) {
            base = *m.msgIdLL;
            break;
        }
    }
    const std::shared_ptr<Session> session = session_.lock();
    if (!session) {
        endLoad(false);
        return;
    }
    QPointer<ChatConversation> self(this);
    HttpGetRemoteMessages::requestWithCustomer(
        session->requestContext(), partner_.rawPin.value_or(QString()), base, getExistMid(base),
        [self](const QJsonValue& reply) {
            if (!self) {
                return;
            }
            for (const QJsonValue& item : reply.toArray()) {
                self->addRemoteMessage(item.toObject());
            }
            self->showMsgInLimit(ChatRules::kPageRows);
            self->endLoad(false);
        },
        [self](const std::optional<RequestError>&) {
            if (self) {
                self->showMsgInLimit(ChatRules::kPageRows);
                self->endLoad(false);
            }
        });
}

// ---------------------------------------------------------------- draft and partner

std::optional<QString> ChatConversation::draft() const {
    if (!store_) {
        return std::nullopt;
    }
    const auto session = partner_.lastMessageRecord(store_->main());
    if (!session || !session->isDraft.value_or(false)) {
        return std::nullopt;
    }
    return session->draftContent.value_or(QString());
}

bool ChatConversation::saveDraft(const QString& text) {
    // Saved whenever the store is open, signed in or not, so that a draft written offline survives.
    if (!store_ || partner_.id == 0) {
        return true;
    }
    if (!text.isEmpty()) {
        Log::info(QStringLiteral("保存草稿:%1").arg(text));
    }
    const store::ObjectId userId = partner_.id;
    return store_->write([userId, text](store::WriteContext& context) {
        auto user = context.get<UserDB>(userId);
        if (!user) {
            return;
        }
        auto session = user->lastMessageRecord(context);
        if (!session) {
            LastMessageDB fresh;
            fresh.relationUser = store::Ref<UserDB>(userId);
            fresh.unReadCount = 0;
            context.insert(fresh);
            session = std::move(fresh);
        }
        session->isDraft = !text.isEmpty();
        session->draftContent = text;
        context.update(*session);
    });
}

void ChatConversation::savePresence(qint64 presence) {
    if (!store_ || partner_.id == 0) {
        return;
    }
    const store::ObjectId userId = partner_.id;
    const bool saved = store_->write([userId, presence](store::WriteContext& context) {
        auto user = context.get<UserDB>(userId);
        if (!user) {
            return;
        }
        if (user->presence != presence) {
            context.set(*user, &UserDB::presence, std::optional<qint64>(presence));
        }
        if (auto session = user->lastMessageRecord(context)) {
            session->updateUI(context);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("chat: the partner's presence could not be saved"));
    }
}

QString ChatConversation::wholeText(store::ObjectId messageRow) const {
    const auto message = store_ ? store_->main().get<MessageDB>(messageRow) : std::nullopt;
    return message ? message->msgContent.value_or(QString()) : QString();
}
