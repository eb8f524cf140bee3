#pragma once

#include "DBModel/UserDB.h"
#include "Service/UserItem.h"
#include "presenter/Presenter.h"

#include <memory>
#include <optional>
#include <vector>

class ContactListService;
class Session;

// The colleague search on the server, by the search button of the contact screens: the
// colleagues found, in A-Z sections, and the stored users behind them.
class ColleagueSearch : public Presenter {
    Q_OBJECT
public:
    // The directory that searches, the facade and the sign-in whose store holds the colleagues.
    ColleagueSearch(ContactListService& service, std::shared_ptr<Session> session, QObject* parent = nullptr);

    // Asks the server for the colleagues matching the text, under the busy indicator "搜索中";
    // found() follows with them (none after a failure).
    void search(const QString& text);
    // The results of the last search.
    const ContactSections& results() const { return results_; }
    void clear() { results_.clear(); }

    // The stored user of a colleague found; nothing, and a toast, when the store does not hold them.
    std::optional<UserDB> userFor(const UserItem& item);
    // The stored users of the colleagues found, by key; those not stored are left out.
    std::vector<UserDB> storedUsers(const ContactSections& found) const;

signals:
    void found(const ContactSections& found);

private:
    ContactListService& service_;
    std::shared_ptr<Session> session_;
    ContactSections results_;
};
