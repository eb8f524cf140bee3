#pragma once

#include "DBModel/LastMessageDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "cell/ChatListCellDelegate.h"
#include "platform/ui/TableView.h"
#include "presenter/conversations/ConversationRow.h"

#include <memory>

class AppShell;
class ConversationList;
class LogicManager;
class QPushButton;
class SearchDisplayController;
class Session;
namespace store {
class Context;
}

// The first tab: the agent's recent conversations, newest first, under one of
// four mark filters, with the tab badge of unread messages, a local search over
// the listed rows, "mark all read", "clear", and the presence subscription of
// the listed partners. A row opens its chat. The rows and the badge's total
// come from its ConversationList, which also does what the menus and the
// rows' swipe buttons ask; the screen shows them and forwards taps.
class ChatListViewController : public QWBaseController,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public ChatListCellDelegate {
    Q_OBJECT
public:
    // Bound to the session of this moment: it lists that sign-in's conversations.
    explicit ChatListViewController(QWidget* parent = nullptr);
    ~ChatListViewController() override;
    // Under ("Main", "ChatListController").
    static void registerScreen();

    // The unread messages of every conversation not hidden.
    static qint64 unreadTotal(const store::Context& context);
    // The tab's badge text for a total: none for 0, "..." from 100 on.
    static QString badgeText(qint64 total);

    // Replaces the live list by one for the filter: 0 all, else the mark
    // (3 starred, 2 ticked, 1 unmarked and below).
    void initFetchresults(int filter);
    void filterAll();
    void filterMark();
    void filterFinish();
    void filterUnMark();
    void moreMarkAllRead();
    void moreClearChatList();
    void filterAction();
    void moreFunction();
    void setBadge();
    void filterContentForSearchText(const QString& text);
    void SubStuts();

    ConversationList* list() const { return list_; }
    const std::vector<LastMessageDB>& fetchedObjects() const;
    const std::vector<ConversationRow>& filterArray() const { return filterArray_; }

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    QList<TableRowAction> editActionsForRowAtIndexPath(TableView* tableView,
                                                       const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    void chatListCellTick(const ConversationRow& row, qint64 shownMark) override;
    void chatListCellStar(const ConversationRow& row, qint64 shownMark) override;
    void chatListCellDelete(const ConversationRow& row) override;

    // Outlets.
    TableView* tableView;
    SearchDisplayController* searchDisplay;
    QPushButton* filterButton;
    QPushButton* moreButton;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void controllerDidChangeContent();
    void rowsDidChange(const QList<int>& rows);
    void layoutList();
    void openChat(const ConversationRow& conversation);
    const std::vector<ConversationRow>& rows() const;

    // Null when made with no session: the list is then empty.
    const std::shared_ptr<Session> session_;
    LogicManager& logic_;
    // Null when the application installed none: no chat is opened and no badge recounted then.
    AppShell* const shell_;
    ConversationList* list_ = nullptr;
    std::vector<ConversationRow> filterArray_;
};
