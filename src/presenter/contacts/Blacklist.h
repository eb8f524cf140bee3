#pragma once

#include "DBModel/UserDB.h"
#include "presenter/Presenter.h"
#include "presenter/contacts/UserSections.h"

#include <QList>

#include <memory>
#include <vector>

class MessageModel;
class Session;
namespace store {
template <class E> class LiveResults;
}

// The agent's blacklist: the stored users marked so, in A-Z sections, with a local search. Each
// start asks the server for the whole list and makes the store agree with it.
class Blacklist : public Presenter {
    Q_OBJECT
public:
    // Empty without a session.
    explicit Blacklist(std::shared_ptr<Session> session, QObject* parent = nullptr);
    ~Blacklist() override;

    // Follows the stored list and asks the server for its own, under the busy indicator while
    // nothing is stored yet.
    void start();
    // Makes the store's blacklist the server's (nothing: no answer in time, a toast).
    void dealBlackUsers(const std::shared_ptr<MessageModel>& reply);
    // The local search; its result replaces the last one.
    void search(const QString& text);

    const QList<UserSections::Section>& dataArray() const { return dataArray_; }
    // What the server's answer said of the list: nothing yet, the list (Synced), or no list (Failed). An
    // empty list is "none" only once Synced.
    enum class Sync { Waiting, Synced, Failed };
    Sync sync() const { return sync_; }
    // The users the last search found.
    std::vector<UserDB> filterArray() const;
    size_t filterCount() const { return filterArray_.size(); }
    const UserDB& found(size_t i) const { return searchIndex_.users().at(filterArray_.at(i)); }

signals:
    // The list was read again; the last search's result is gone.
    void changed();

private:
    void resetData();

    std::shared_ptr<Session> session_;
    std::unique_ptr<store::LiveResults<UserDB>> resultsController_;
    QList<UserSections::Section> dataArray_;
    UserSections::SearchIndex searchIndex_;
    std::vector<size_t> filterArray_; // positions in searchIndex_.users()
    Sync sync_ = Sync::Waiting;
};
