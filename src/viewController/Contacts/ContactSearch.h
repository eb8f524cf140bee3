#pragma once

#include "Service/UserItem.h"
#include "platform/ui/TableView.h"

#include <QObject>

#include <functional>
#include <memory>

class ContactListService;
class LogicManager;
class SearchDisplayController;
class Session;
namespace store {
class Store;
}

// The colleague search of the contacts tab and the drill-down: a search bar
// above the screen's list; the search button asks the server; the colleagues
// found show in A-Z sections in a results table laid over the list, and a tap
// on one opens the chat with them. Typing alone only redraws the results.
class ContactSearch : public QObject, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kHeaderHeight = 20;

    // The bar is made beside the list, in the list's parent; the screen places it. The screen hands
    // the directory that searches, the facade and the sign-in it was opened in.
    ContactSearch(TableView* contentsTable, ContactListService& service, LogicManager& logic,
                  std::shared_ptr<Session> session);

    SearchDisplayController* searchDisplay() const { return display_; }
    QWidget* searchBar() const;
    TableView* resultsTable() const;
    // The results of the last search, in sections.
    const ContactSections& filterArray() const { return filterArray_; }

    // The search button: asks the server for the text as typed.
    void filterContentForSearchText(const QString& text);
    // Asks the server for the colleagues matching the text, under the busy indicator "搜索中"; `done`
    // gets those found (none after a failure) unless `owner` is gone by then.
    static void searchColleagues(ContactListService& service, LogicManager& logic, const QString& text,
                                 QObject* owner, std::function<void(const ContactSections& found)> done);
    // The chat with the colleague, pushed on the current tab; a toast when the
    // store (null between sessions) does not hold them.
    static void openChat(const std::shared_ptr<store::Store>& store, const UserItem& user);

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(TableView* tableView) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    ContactListService& service_;
    LogicManager& logic_;
    std::shared_ptr<Session> session_;
    SearchDisplayController* display_;
    ContactSections filterArray_;
};
