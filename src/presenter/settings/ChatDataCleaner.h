#pragma once

#include "presenter/Presenter.h"

#include <QString>

#include <memory>

class Session;
namespace store {
class Store;
}

// The clearing actions of the chat settings, each telling the agent how it went. Each store action
// is one transaction: it changes everything or, on failure, nothing.
class ChatDataCleaner : public Presenter {
    Q_OBJECT
public:
    // Without a session the store clearings fail.
    ChatDataCleaner(std::shared_ptr<Session> session, QObject* parent = nullptr);

    // The session's list, its records, the agent's picture cache; a toast each.
    void clearChatList();
    void clearAllMsg();
    void clearCache();

    // Hides every shown conversation from the list; the messages stay.
    [[nodiscard]] static bool clearList(store::Store& store);
    // Deletes every message and conversation; contacts, settings, quick
    // replies and notices stay.
    [[nodiscard]] static bool clearAllRecords(store::Store& store);
    // Cleans the picture download cache's disk store and empties the picture
    // folder (made again, with any missing parents). Stored rows are untouched.
    [[nodiscard]] static bool clearPictureCache(const QString& picDir);

private:
    // The outcome of a clearing: its success toast, or the error in its place.
    void report(bool ok, const QString& success, const QString& what);

    std::shared_ptr<Session> session_;
};
