#include "presenter/conversations/ConversationList.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/UserDB.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"

namespace {

// Conversations still listed (by the index of the list's query).
store::Predicate notHidden() {
    return store::key(&LastMessageDB::isHide) == false;
}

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

store::Fetch<LastMessageDB> request(int filter) {
    return {filterPredicate(filter),
            {store::desc(&LastMessageDB::msgDate)},
            ConversationList::kFetchLimit,
            std::nullopt};
}

// The text folded for a case- and accent-blind comparison.
QString folded(const QString& text) {
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c);
        }
    }
    return out.toCaseFolded();
}

} // namespace

ConversationList::ConversationList(std::shared_ptr<store::Store> store, QObject* parent)
    : Presenter(parent), store_(std::move(store)) {
    if (!store_) {
        return;
    }
    try {
        results_ = std::make_unique<store::LiveResults<LastMessageDB>>(store_, request(filter_));
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("error: the conversation list cannot be read: %1")
                      .arg(QString::fromUtf8(e.what())));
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
    });
    // Registered after the window's, so it runs after it on every save.
    storeToken_ = store_->addObserver([this](const store::StoreChanges& changes) { storeChanged(changes); });
    rebuild();
}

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
    rebuild();
}

const std::vector<LastMessageDB>& ConversationList::conversations() const {
    static const std::vector<LastMessageDB> none;
    return results_ ? results_->objects() : none;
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
                if (row.lastMessageId != 0) {
                    dirty_.insert(row.id);
                }
            }
        }
    }
    if (!dirty_.empty() || windowMoved_) {
        rebuild();
    }
    if (conversationsTouched) {
        emit conversationsSaved();
    }
}

void ConversationList::rebuild() {
    const std::vector<LastMessageDB>& objects = conversations();
    std::unordered_map<store::ObjectId, size_t> before;
    for (size_t i = 0; i < rows_.size(); ++i) {
        before.emplace(rows_[i].id, i);
    }
    bool moved = windowMoved_ || objects.size() != rows_.size();
    std::vector<ConversationRow> next;
    next.reserve(objects.size());
    QList<int> changedRows;
    for (size_t i = 0; i < objects.size(); ++i) {
        const LastMessageDB& conversation = objects[i];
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
    rows_ = std::move(next);
    followed_.clear();
    for (const ConversationRow& row : rows_) {
        followed_.follow(UserDB::entityName, row.partnerId, row.id);
        followed_.follow(MessageDB::entityName, row.lastMessageId, row.id);
    }
    dirty_.clear();
    windowMoved_ = false;
    if (moved) {
        emit changed();
    } else if (!changedRows.isEmpty()) {
        emit rowsChanged(changedRows);
    }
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

qint64 ConversationList::unreadTotal() const {
    return store_ ? unreadTotal(store_->main()) : 0;
}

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
