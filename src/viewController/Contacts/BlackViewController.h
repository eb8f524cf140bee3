#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "platform/ui/TableView.h"
#include "presenter/contacts/Blacklist.h"

class SearchDisplayController;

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

    void resetData();
    void filterContentForSearchText(const QString& text);

    const QList<UserSections::Section>& dataArray() const { return presenter_->dataArray(); }
    // The users the last search found.
    std::vector<UserDB> filterArray() const { return presenter_->filterArray(); }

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
    // Of the sign-in the screen was opened in (empty before any).
    Blacklist* presenter_;
};
