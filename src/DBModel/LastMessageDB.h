#pragma once

#include "platform/store/Entity.h"

#include <memory>

class QTextDocument;

namespace store {
class Context;
class WriteContext;
} // namespace store

class UserDB;

// One conversation session per partner.
class LastMessageDB {
public:
    static constexpr const char* entityName = "LastMessageDB";
    static const store::EntityInfo<LastMessageDB>& info();

    store::ObjectId id = 0;
    store::Ref<UserDB> relationUser;  // the partner; inverse UserDB::lastMessageRecord
    std::optional<QDateTime> msgDate; // date of the newest message
    // The store id of the newest message, larger for a later arrival: message times are whole seconds,
    // and conversations whose newest messages share one are listed by it.
    std::optional<qint64> msgArrival;
    std::optional<qint64> unReadCount;   // unread messages
    std::optional<qint64> markState;     // 0 or 1 unmarked, 2 ticked, 3 starred
    std::optional<bool> isHide;          // removed from the conversation list by the agent
    std::optional<bool> isDraft;         // the session holds a draft
    std::optional<QString> draftContent; // the draft, with face codes
    std::optional<QString> filterName;   // search key: nick followed by its pinyin first letters
    std::optional<qint64> needFlashUI;   // toggled between 0 and 1 to make lists refresh the row

    // The search key of a conversation with a partner of that name: the name followed directly by its
    // pinyin first letters.
    static QString searchKey(const QString& nick);
    // Toggles needFlashUI so that lists showing the session refresh it, and saves.
    void updateUI(store::WriteContext& context);
    // The draft with its faces drawn, for the conversation list.
    std::unique_ptr<QTextDocument> generateContentAttributedString() const;
    // Takes every shown conversation off the list; its messages and counts stay.
    static void hideAll(store::WriteContext& context);
    // Draws the 5-character face codes of the text in place; longer codes stay text.
    static void replaceFaceString(QTextDocument& text);
};
