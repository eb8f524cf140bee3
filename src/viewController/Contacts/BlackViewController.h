#pragma once

#include "DBModel/UserDB.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/store/LiveResults.h"
#include "platform/ui/TableView.h"
#include "viewController/Contacts/UserSections.h"

#include <memory>

class MessageModel;
class SearchDisplayController;
class Session;

// The agent's blacklist: the stored users marked so, in A-Z sections, with a
// local search. Each opening asks the server for the whole list and makes the
// store agree with it.
class BlackViewController : public QWBaseController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kSyncTitleMs = 5000;

    explicit BlackViewController(QWidget* parent = nullptr);
    // Under ("Main", "BlackVC").
    static void registerScreen();

    // Makes the store's blacklist the server's (nothing: no answer in time).
    void dealBlackUsers(const std::shared_ptr<MessageModel>& reply);
    void resetData();
    void filterContentForSearchText(const QString& text);

    const QList<UserSections::Section>& dataArray() const { return dataArray_; }
    // The users the last search found.
    std::vector<UserDB> filterArray() const;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(TableView* tableView) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForHeaderInSection(TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    TableView* tableView;
    SearchDisplayController* searchDisplay;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initFetchresult();

    // The sign-in the screen was opened in (null before any): its store and its requests.
    std::shared_ptr<Session> session_;
    std::unique_ptr<store::LiveResults<UserDB>> resultsController_;
    QList<UserSections::Section> dataArray_;
    UserSections::SearchIndex searchIndex_;
    std::vector<size_t> filterArray_; // positions in searchIndex_.users()
};
