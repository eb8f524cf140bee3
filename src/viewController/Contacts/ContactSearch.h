#pragma once

#include "Service/UserItem.h"
#include "platform/ui/TableView.h"
#include "presenter/contacts/ColleagueSearch.h"

#include <QObject>

#include <memory>

class ContactListService;
class LogicManager;
class SearchDisplayController;
class Session;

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
    // the directory that searches and the sign-in it was opened in.
    ContactSearch(TableView* contentsTable, ContactListService& service, std::shared_ptr<Session> session);

    SearchDisplayController* searchDisplay() const { return display_; }
    QWidget* searchBar() const;
    TableView* resultsTable() const;
    // The results of the last search, in sections.
    const ContactSections& filterArray() const { return presenter_->results(); }

    // The search button: asks the server for the text as typed.
    void filterContentForSearchText(const QString& text);
    // The chat with the colleague, pushed on the current tab; a toast when the store (null
    // between sessions) does not hold them.
    void openChat(const UserItem& user);

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(TableView* tableView) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    ColleagueSearch* presenter_;
    SearchDisplayController* display_;
};
