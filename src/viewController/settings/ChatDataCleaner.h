#pragma once

#include <QString>

namespace store {
class Store;
}

// The clearing actions of the chat settings. Each store action is one
// transaction: it changes everything or, on failure, nothing.
class ChatDataCleaner {
public:
    // Hides every shown conversation from the list; the messages stay.
    [[nodiscard]] static bool clearList(store::Store& store);
    // Deletes every message and conversation; contacts, settings, quick
    // replies and notices stay.
    [[nodiscard]] static bool clearAllRecords(store::Store& store);
    // Cleans the picture download cache's disk store and empties the picture
    // folder (made again, with any missing parents). Stored rows are untouched.
    [[nodiscard]] static bool clearPictureCache(const QString& picDir);
};
