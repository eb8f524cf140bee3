/*
 * Keeps a flat list of groups and phrases in step with the agent's store, and takes edits of
 * phrases and groups to the server before storing them. Store changes enter through
 * storeChanged(); refresh() then reads the rows, picks the list or a prompt and emits changed().
 * An edit fills in a Change and hands it to send(), whose accepted callback writes the store in
 * one transaction. That write comes back through the observer, so the edit methods leave rows_
 * alone. sync() leaves the download to the session's requests, then closes the groups.
 */
#include "presenter/quickreply/QuickReplyList.h"

#include "DBModel/ShopDB.h"
#include "ExternalLib/Obx/Class/ToolKits.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "Utility/NSDictionary_Extend.h"
#include "Utility/NSString_Extensions.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "request/HttpReplyRequests.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>

namespace {

// Opens the groups of that name and closes the others, writing only those that change.
void openOnlyIn(store::WriteContext& w, const QString& groupName) {
    for (ShortReplyGroupDB group : w.fetch<ShortReplyGroupDB>()) {
        // An empty name closes every group, even one that has no name: value_or() turns a missing
        // name into the same empty string, hence the separate isEmpty() test. Groups that share a
        // name open together.
        const bool open = !groupName.isEmpty() && group.name.value_or(QString()) == groupName;
        // Despite its name, isFold is true for an open group, here as in readRows() and toggle().
        // A missing value counts as closed, so closing such a group writes nothing.
        if (group.isFold.value_or(false) != open) {
            w.set(group, &ShortReplyGroupDB::isFold, std::optional<bool>(open));
        }
    }
}

// Sets the mark that lets decideShown() show the list without counting phrases. It writes only
// while the mark is not yet true, because a change of the shop row comes back through
// storeChanged() and costs another refresh.
void markShopHasShortReply(store::WriteContext& w) {
    ShopDB shop = w.firstOrCreate<ShopDB>();
    if (!shop.hasShortReply.value_or(false)) {
        w.set(shop, &ShopDB::hasShortReply, std::optional<bool>(true));
    }
}

// Runs the block in one transaction; a refusal is logged and answered false.
bool writeTo(const std::shared_ptr<store::Store>& store, const char* what,
             const std::function<void(store::WriteContext&)>& block) {
    // A missing store is handled like a refused write, so callers without a session need no check
    // of their own.
    if (!store || !store->write(block)) {
        Log::info(QStringLiteral("error: quick replies: %1 not saved").arg(QLatin1String(what)));
        return false;
    }
    return true;
}

} // namespace

// A change sent to the server before the store: the request, what the store
// gets once the server accepted (with the reply's "body"), the busy text and
// the toasts, and the group left open.
struct QuickReplyList::Change {
    // Kept as a bare pointer until the server answers, so it has to be a string literal.
    const char* what = "";
    QString busyText;
    // Sends the change as the session with those facts.
    std::function<void(const RequestContext&, JVBaseRequest::Success, JVBaseRequest::Failure)> start;
    // Runs inside writeTo()'s transaction, long after the method that built it has returned, so it
    // must capture by value.
    std::function<void(store::WriteContext&, const QJsonObject& body)> write;
    QString done;
    QString failed;
    // A group name as openOnlyIn() takes it; left empty, the stored change closes every group.
    QString openGroup;
    // Optional; told the final outcome even when the list has been destroyed in the meantime.
    std::function<void(bool)> finished;
};

// store_ is taken from the member session_, not from the parameter, which has been moved from by
// then. This relies on session_ being declared before store_.
QuickReplyList::QuickReplyList(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)), store_(session_ ? session_->store() : nullptr) {
    // Observing starts before the first refresh, so that a shop mark written by that refresh is
    // already noticed.
    if (store_) {
        storeToken_ =
            store_->addObserver([this](const store::StoreChanges& changes) { storeChanged(changes); });
    }
    refresh(true);
}

QuickReplyList::~QuickReplyList() {
    // The observer captured this, so it must not outlive the list. A token of 0 means none was
    // registered.
    if (store_ && storeToken_ != 0) {
        store_->removeObserver(storeToken_);
    }
}

// The pointer leads into rows_, which readRows() clears. Copy what is needed before doing anything
// that writes to the store.
const QuickReplyList::Row* QuickReplyList::rowAt(int index) const {
    if (index < 0 || index >= int(rows_.size())) {
        return nullptr;
    }
    return &rows_[size_t(index)];
}

QString QuickReplyList::phraseRefusal(const QString& text) {
    if (NSString_Extensions::isEmptyString(text)) {
        return QStringLiteral("快捷短语无效");
    }
    // size() counts UTF-16 units: 700 pass and 701 are refused, and a character outside the basic
    // plane, such as many emoji, counts as two.
    if (text.size() > kMaxPhraseLength) {
        return QStringLiteral("快捷短语长度不能超过700字");
    }
    return QString();
}

QString QuickReplyList::groupNameRefusal(const QString& text) {
    if (NSString_Extensions::isEmptyString(text)) {
        return QStringLiteral("快捷短语分组名无效");
    }
    if (text.size() > kMaxGroupNameLength) {
        return QStringLiteral("分组名不能超过20");
    }
    return QString();
}

// ---- Following the store ----

void QuickReplyList::storeChanged(const store::StoreChanges& changes) {
    // A change of the shop row alone can alter the prompt but not the rows, so the rows are then
    // not read again.
    const bool replies =
        changes.touches(ShortReplyGroupDB::entityName) || changes.touches(ShortReplyDB::entityName);
    if (replies || changes.touches(ShopDB::entityName)) {
        refresh(replies);
    }
}

void QuickReplyList::refresh(bool withRows) {
    // Remembered in a member rather than passed on, so that a nested call asking for the rows is
    // honoured by the running loop.
    rowsWanted_ = rowsWanted_ || withRows;
    if (refreshing_) {
        // The shop's mark written below comes back here; the loop picks it up.
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    bool changedAny = false;
    // Usually one pass. When decideShown() writes the shop's mark, the observer sets refreshAgain_
    // and a second pass runs; it finds the mark set and writes nothing, which ends the loop.
    do {
        refreshAgain_ = false;
        if (rowsWanted_) {
            rowsWanted_ = false;
            readRows();
            changedAny = true;
        }
        const Shown shown = decideShown();
        changedAny = changedAny || shown != shown_;
        shown_ = shown;
    } while (refreshAgain_);
    // Cleared before changed() is emitted, so that a slot which writes to the store gets a refresh
    // of its own instead of leaving a request no loop would pick up.
    refreshing_ = false;
    if (changedAny) {
        emit changed();
    }
}

void QuickReplyList::readRows() {
    groups_.clear();
    rows_.clear();
    if (!store_) {
        return;
    }
    store::Context& main = store_->main();
    groups_ = main.fetch<ShortReplyGroupDB>({}, {store::asc(&ShortReplyGroupDB::groupID)});
    // The phrases of every open group in one read, by group and then by order.
    std::vector<store::Ref<ShortReplyGroupDB>> open;
    // Collects the open groups only; phrases of closed groups are not loaded.
    for (const ShortReplyGroupDB& group : groups_) {
        if (group.isFold.value_or(false)) {
            open.emplace_back(group.id);
        }
    }
    QHash<store::ObjectId, std::vector<ShortReplyDB>> phrases;
    // With no open group there is nothing to look up, and the read is skipped.
    if (!open.empty()) {
        for (ShortReplyDB& phrase : main.fetch<ShortReplyDB>(
                 store::key(&ShortReplyDB::ownerGroup).in(open),
                 {store::asc(&ShortReplyDB::ownerGroup), store::asc(&ShortReplyDB::orderId)})) {
            phrases[phrase.ownerGroup.id].push_back(std::move(phrase));
        }
    }
    // Walking groups_ keeps the order by server id, whatever order the hash has. With group 0
    // closed and group 5 open with two phrases, rows_ becomes group 0, group 5, phrase, phrase. An
    // open group without phrases adds just its own row.
    for (const ShortReplyGroupDB& group : groups_) {
        rows_.push_back(Row{true, group, {}});
        if (group.isFold.value_or(false)) {
            for (ShortReplyDB& phrase : phrases[group.id]) {
                rows_.push_back(Row{false, group, std::move(phrase)});
            }
        }
    }
}

// Decides between the list and the prompts, and may write to the store on the way. No groups
// always means a prompt. Once the shop is marked, any group is enough for the list.
QuickReplyList::Shown QuickReplyList::decideShown() {
    bool empty = groups_.empty();
    if (!empty && store_) {
        const std::optional<ShopDB> shop = store_->main().first<ShopDB>();
        if (!shop || !shop->hasShortReply.value_or(false)) {
            // Once a phrase is found the agent is known to have quick replies.
            const bool anyPhrase = store_->main().count<ShortReplyDB>() > 0;
            if (anyPhrase) {
                (void)write("the shop's quick-reply mark", markShopHasShortReply);
            }
            // Without the mark, a single group and no phrase counts as empty. Two groups show the
            // list even when neither holds a phrase.
            empty = groups_.size() == 1 && !anyPhrase;
        }
    }
    if (!empty) {
        return Shown::List;
    }
    // The prompt's button downloads until a download has succeeded in this list; after that it
    // leads to adding a phrase.
    needDownload_ = !isDownloaded_;
    return isDownloaded_ ? Shown::NothingYet : Shown::FirstUse;
}

bool QuickReplyList::write(const char* what, const std::function<void(store::WriteContext&)>& block) {
    return writeTo(store_, what, block);
}

// ---- The open state ----

void QuickReplyList::openOnly(const QString& groupName) {
    (void)write("the groups' open state", [&](store::WriteContext& w) { openOnlyIn(w, groupName); });
    // Needed even when no group changed: sync() may just have set isDownloaded_, which turns
    // FirstUse into NothingYet without any store change.
    refresh(false);
    emit reloaded(groupName);
}

void QuickReplyList::toggle(int index) {
    const Row* row = rowAt(index);
    if (!row || !row->isGroup) {
        return;
    }
    // Copied because row points into rows_, which the write below causes to be read again.
    ShortReplyGroupDB group = row->group;
    const bool open = !group.isFold.value_or(false);
    (void)write("a group's open state", [&](store::WriteContext& w) {
        w.set(group, &ShortReplyGroupDB::isFold, std::optional<bool>(open));
    });
}

// ---- The download ----

void QuickReplyList::setSyncing(bool syncing) {
    if (syncing_ != syncing) {
        syncing_ = syncing;
        emit syncingChanged(syncing);
    }
}

void QuickReplyList::sync() {
    // syncing_ is the guard against a second download; the callback clears it whether the download
    // succeeded or failed.
    if (syncing_ || !session_) {
        return;
    }
    Session& session = *session_;
    setSyncing(true);
    // The answer may come after the list is destroyed; the QPointer is null by then and the
    // callback does nothing.
    QPointer<QuickReplyList> self(this);
    session.requests().getQuickReply([self](int result) {
        if (!self) {
            return;
        }
        // Ended before the outcome is told, so that whoever hears the toast or syncFinished() no
        // longer finds a download running.
        self->setSyncing(false);
        if (result == ChatRequests::QuickReplyFailed) {
            emit self->toast(QStringLiteral("下载失败"));
        } else {
            // Set before openOnly(), whose refresh decides the prompt by it. Any result but a
            // failure counts, including a server that has no groups.
            self->isDownloaded_ = true;
            self->openOnly(QString());
        }
        emit self->syncFinished(result);
    });
}

// ---- Changes sent to the server ----

void QuickReplyList::send(const Change& change) {
    emit busy(change.busyText);
    // How the change ended is told wherever the agent is by then: the list's screen releases it as it goes.
    const AnswerToken token = awaitAnswer(session_ ? session_->scope() : nullptr);
    // Both callbacks copy what they need, the whole Change included, since the caller's local one
    // is gone when the answer arrives.
    QPointer<QuickReplyList> self(this);
    // The store gets what the server accepted even when this list is gone by then.
    std::shared_ptr<store::Store> target = store_;
    auto accepted = [self, token, target, change](const QJsonValue& reply) {
        // Decides only about the toast. Storing the change, the other signals and finished() do
        // not depend on it.
        const bool tell = self && self->answerCame(token);
        if (self) {
            emit self->busyEnded();
        }
        const QJsonObject body = getDicElementForKey(reply.toObject(), QStringLiteral("body"));
        // The change and the open state share one transaction, so the list is not read between the
        // two. If the store refuses, the agent sees the failure text although the server has
        // accepted.
        const bool stored = writeTo(target, change.what, [&](store::WriteContext& w) {
            change.write(w, body);
            openOnlyIn(w, change.openGroup);
        });
        if (tell) {
            emit self->toast(stored ? change.done : change.failed);
        }
        if (self && stored) {
            emit self->reloaded(change.openGroup);
        }
        if (self) {
            emit self->changeAnswered(stored);
        }
        if (change.finished) {
            change.finished(stored);
        }
    };
    auto refused = [self, token, change](const std::optional<RequestError>&) {
        const bool tell = self && self->answerCame(token);
        if (self) {
            emit self->busyEnded();
        }
        if (tell) {
            emit self->toast(change.failed);
        }
        if (self) {
            emit self->changeAnswered(false);
        }
        if (change.finished) {
            change.finished(false);
        }
    };
    // Takes the refusal path at once, so busy() is still followed by busyEnded() and
    // finished(false).
    if (!session_) {
        refused(std::nullopt);
        return;
    }
    change.start(session_->requestContext(), accepted, refused);
}

namespace {

struct GroupFacts {
    qint64 gid = 0;
    QString name;
};

// Reads the phrase's group from the store. A group that cannot be found gives id 0 and an empty
// name, and the empty name closes all groups after the change.
GroupFacts groupOf(const std::shared_ptr<store::Store>& store, const ShortReplyDB& phrase) {
    const auto group = store ? store->main().get(phrase.ownerGroup) : std::nullopt;
    return group ? GroupFacts{group->groupID.value_or(0), group->name.value_or(QString())} : GroupFacts{};
}

} // namespace

void QuickReplyList::editPhrase(const ShortReplyDB& phrase, const QString& newText) {
    const GroupFacts group = groupOf(store_, phrase);
    const store::ObjectId id = phrase.id;
    const qint64 rid = phrase.phaseId.value_or(0);
    Change change;
    change.what = "an edited phrase";
    change.busyText = QStringLiteral("修改中");
    change.start = [newText, rid, group](const RequestContext& context, auto accepted, auto refused) {
        HttpmodifyReply::requestWithText(context, newText, rid, group.gid, accepted, refused);
    };
    change.write = [id, newText](store::WriteContext& w, const QJsonObject&) {
        // A row with nothing but its id is enough to address the stored phrase; set() names the
        // one field to write.
        ShortReplyDB row;
        row.id = id;
        w.set(row, &ShortReplyDB::text, std::optional<QString>(newText));
    };
    change.done = QStringLiteral("同步成功");
    change.failed = QStringLiteral("同步失败");
    change.openGroup = group.name;
    send(change);
}

void QuickReplyList::renameGroup(const ShortReplyGroupDB& group, const QString& newName) {
    // Wraps the group in a row just to ask isEditable(), which refuses server id 0. A group
    // without an id reads as 0 and is refused as well.
    if (!isEditable(Row{true, group, {}})) {
        return;
    }
    const store::ObjectId id = group.id;
    const qint64 gid = group.groupID.value_or(0);
    Change change;
    change.what = "a renamed group";
    change.busyText = QStringLiteral("修改中");
    change.start = [newName, gid](const RequestContext& context, auto accepted, auto refused) {
        HttpmodifyReplyGroup::requestWithText(context, newName, gid, accepted, refused);
    };
    change.write = [id, newName](store::WriteContext& w, const QJsonObject&) {
        ShortReplyGroupDB row;
        row.id = id;
        w.set(row, &ShortReplyGroupDB::name, std::optional<QString>(newName));
    };
    change.done = QStringLiteral("同步成功");
    change.failed = QStringLiteral("同步失败");
    // The new name, because openOnlyIn() runs after the rename in the same transaction; the old
    // name would match nothing and leave every group closed.
    change.openGroup = newName;
    send(change);
}

void QuickReplyList::deletePhrase(const ShortReplyDB& phrase) {
    // Looked up now, while the phrase is still stored: the request needs the group's id, and its
    // name keeps the group open afterwards.
    const GroupFacts group = groupOf(store_, phrase);
    const store::ObjectId id = phrase.id;
    const qint64 rid = phrase.phaseId.value_or(0);
    Change change;
    change.what = "a deleted phrase";
    change.busyText = QStringLiteral("删除中");
    change.start = [rid, group](const RequestContext& context, auto accepted, auto refused) {
        HttpDeleteReply::requestWithRid(context, rid, group.gid, accepted, refused);
    };
    change.write = [id](store::WriteContext& w, const QJsonObject&) {
        ShortReplyDB row;
        row.id = id;
        w.remove(row);
    };
    change.done = QStringLiteral("删除成功");
    change.failed = QStringLiteral("删除失败");
    change.openGroup = group.name;
    send(change);
}

void QuickReplyList::deleteGroup(const ShortReplyGroupDB& group) {
    if (!isEditable(Row{true, group, {}})) {
        return;
    }
    const store::ObjectId id = group.id;
    const qint64 gid = group.groupID.value_or(0);
    Change change;
    change.what = "a deleted group";
    change.busyText = QStringLiteral("删除中");
    change.start = [gid](const RequestContext& context, auto accepted, auto refused) {
        HttpDeleteReplyGroup::requestWithGid(context, gid, accepted, refused);
    };
    change.write = [id](store::WriteContext& w, const QJsonObject&) {
        // A group's phrases go with it: no list shows a phrase without its group.
        w.removeWhere<ShortReplyDB>(store::key(&ShortReplyDB::ownerGroup) ==
                                    store::Ref<ShortReplyGroupDB>(id));
        ShortReplyGroupDB row;
        row.id = id;
        w.remove(row);
    };
    change.done = QStringLiteral("删除成功");
    change.failed = QStringLiteral("删除失败");
    // openGroup stays empty, so all remaining groups are closed.
    send(change);
}

void QuickReplyList::addGroup(const QString& name, std::function<void(bool)> done) {
    Change change;
    change.what = "the new group";
    change.busyText = QStringLiteral("添加中");
    change.start = [name](const RequestContext& context, auto accepted, auto refused) {
        HttpAddReplysGroup::requestWithGroupName(context, name, accepted, refused);
    };
    change.write = [name](store::WriteContext& w, const QJsonObject& body) {
        ShortReplyGroupDB group;
        group.name = name;
        // The server assigns the id, which is why the group can be stored only from the reply.
        group.groupID = getIntegerElementForKey(body, QStringLiteral("groupid"));
        group.tmpId = ToolKits::guid();
        w.insert(group);
        markShopHasShortReply(w);
    };
    change.done = QStringLiteral("添加成功");
    change.failed = QStringLiteral("添加失败");
    change.finished = std::move(done);
    send(change);
}

void QuickReplyList::addPhrase(const QString& text, const ShortReplyGroupDB& group,
                               std::function<void(bool)> done) {
    // Refused before a Change exists: no busy() is emitted, but done(false) is still called so
    // that the caller is not left waiting.
    if (text.size() > kMaxPhraseLength) {
        emit toast(QStringLiteral("快捷短语长度不能超过700字"));
        if (done) {
            done(false);
        }
        return;
    }
    const store::ObjectId groupId = group.id;
    const qint64 gid = group.groupID.value_or(0);
    Change change;
    change.what = "the new phrase";
    change.busyText = QStringLiteral("保存中");
    change.start = [text, gid](const RequestContext& context, auto accepted, auto refused) {
        HttpAddReply::requestWithText(context, text, gid, accepted, refused);
    };
    change.write = [text, groupId](store::WriteContext& w, const QJsonObject& body) {
        // The group that received the phrase is the one the next phrase goes to by default.
        w.updateWhere<ShortReplyGroupDB>(
            store::key(&ShortReplyGroupDB::defaultInsert) == true,
            {store::assign(&ShortReplyGroupDB::defaultInsert, std::optional<bool>(false))});
        // Marked after the old default was cleared; the other way round, a group that was already
        // the default would lose its mark.
        ShortReplyGroupDB chosen;
        chosen.id = groupId;
        w.set(chosen, &ShortReplyGroupDB::defaultInsert, std::optional<bool>(true));
        ShortReplyDB phrase;
        phrase.text = text;
        phrase.ownerGroup = store::Ref<ShortReplyGroupDB>(groupId);
        // Position and id both come from the reply; readRows() sorts by this order within the
        // group.
        phrase.orderId = getIntegerElementForKey(body, QStringLiteral("order"));
        phrase.phaseId = getIntegerElementForKey(body, QStringLiteral("phaseid"));
        w.insert(phrase);
        markShopHasShortReply(w);
    };
    change.done = QStringLiteral("保存成功");
    change.failed = QStringLiteral("保存失败");
    // A group without a name cannot be reopened by name, so everything is closed after the save.
    change.openGroup = group.name.value_or(QString());
    change.finished = std::move(done);
    send(change);
}
