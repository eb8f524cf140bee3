#pragma once

#include "UI_Extensions/QWBaseTableController.h"
#include "presenter/autoreply/AutoReplies.h"

class QCheckBox;
class QLabel;

// Where the agent sets his automatic replies: a static table whose first row
// opens the quick-reply editor, then for the first-contact, away and hung-up
// replies (sections 1 to 3, the reply's index) a switch row and a text row.
// The store's three reply rows are the state: every change is written at once,
// and "保存" (shown from the first change on) uploads the whole set.
class QwShopReplyViewController : public QWBaseTableController {
    Q_OBJECT
public:
    static constexpr int kMaxReplyLength = AutoReplies::kMaxReplyLength;
    // Reply indexes, equal to their sections.
    enum Index { First = AutoReplies::First, Leave = AutoReplies::Leave, Huang = AutoReplies::Huang };

    explicit QwShopReplyViewController(QWidget* parent = nullptr);
    // Under ("Main", "QwShopReplyVC").
    static void registerScreen();

    // Shows the stored replies, creating missing rows; an empty reply is off.
    void initData();
    // Puts "保存" on the navigation bar (once).
    void createRightBtn();
    // Uploads the replies; a toast tells how it went.
    void btnSave();
    // Stores the reply's text; an empty text switches it off. Other indexes store nothing.
    void saveReply(const QString& text, int index);
    // Stores the reply's switch; switching on an empty reply opens its text dialog.
    void changeFirst(bool on) { changeSwitch(First, on); }
    void changeLeave(bool on) { changeSwitch(Leave, on); }
    void changeHung(bool on) { changeSwitch(Huang, on); }

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    // Outlets.
    QCheckBox* switchFirst;
    QLabel* labelFirst;
    QCheckBox* switchLeave;
    QLabel* labelLeave;
    QCheckBox* switchHuangup;
    QLabel* labelHuangup;

protected:
    void viewDidLoad() override;

private:
    void changeSwitch(int index, bool on);
    // The text dialog of the reply, with its stored text.
    void openInput(int index);
    QCheckBox* switchOf(int index) const;
    QLabel* labelOf(int index) const;
    TableViewCell* makeCell(const IndexPath& indexPath);

    // The replies of the sign-in the screen was opened in (none before any).
    // The upload is told also once the screen has gone.
    HeldPresenter<AutoReplies> replies_;
};
