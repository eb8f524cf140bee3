#pragma once

#include "presenter/quickreply/QuickReplyList.h"
#include "view/ShortCell.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class Session;
class shortReplyDelegate;

// The agent's quick replies as a one-level tree: group rows, each open group
// followed by its phrases. In the input bar a tapped phrase goes to the
// delegate; in edit mode (the edit screen) rows offer "编辑" and "删除". With
// no usable quick reply stored it shows a prompt instead: first to
// synchronise, after a synchronisation that found nothing to add a phrase.
// A thin view over its QuickReplyList, which owns the rows, the requests and
// the writes and follows the store: a change made anywhere (the editors,
// another panel, a download) shows here by itself. Main thread.
class inputShortReplyView : public QWidget,
                            public TableViewDataSource,
                            public TableViewDelegate,
                            public shortCellDelegate {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 36;
    // Highlight of the phrase last tapped or swiped.
    static inline const QColor kTapColor{228, 234, 255};
    static inline const QColor kSwipeColor{196, 218, 255};

    using Row = QuickReplyList::Row;

    // Bound to the session: its phrases are that sign-in's (none without one).
    explicit inputShortReplyView(std::shared_ptr<Session> session, QWidget* parent = nullptr);

    void setDelegate(shortReplyDelegate* delegate) { delegate_ = delegate; }
    shortReplyDelegate* delegate() const { return delegate_; }
    void setEdit(bool edit);
    bool isEdit() const { return isEdit_; }
    bool isDownloaded() const { return list_->isDownloaded(); }
    bool needDownload() const { return list_->needDownload(); }
    bool isSyncing() const { return list_->isSyncing(); }
    QuickReplyList* list() const { return list_.get(); }
    // True while the prompt shows instead of the list.
    bool isEmptyState() const;

    // Opens the named group and closes every other (an empty name closes all);
    // the list or the prompt shows what follows, and the delegate is told.
    void reloadShortsData(const QString& groupName = QString());
    // Shows the rows as they are now.
    void reloadTable();
    // The text the tapped phrase went into was sent: no row stays highlighted for it.
    void clearHighlight();
    // Synchronises from the server, then reloads with every group closed; a
    // second call while one runs does nothing.
    void actionSycShortReply();

    // Button actions.
    void tapSyc();
    void tapSycnAgain();
    void tapEdit();
    void tapAddShort();

    // Row actions (shortCellDelegate).
    void editCell(const IndexPath& indexPath) override;
    void deleteCell(const IndexPath& indexPath) override;
    void swipeCell(const IndexPath& indexPath) override;

    // Server changes, then the store.
    void editReply(const ShortReplyDB& phrase, const QString& newText);
    void editReplyGroup(const ShortReplyGroupDB& group, const QString& newText);
    void deleteReply(const ShortReplyDB& phrase);
    void deleteGroup(const ShortReplyGroupDB& group);

    const std::vector<ShortReplyGroupDB>& shortsArray() const { return list_->groups(); }
    const std::vector<Row>& tabelData() const { return list_->rows(); }

    // Table.
    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    QList<TableRowAction> editActionsForRowAtIndexPath(TableView* tableView,
                                                       const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

    // Outlets.
    TableView* shortTable;
    QWidget* viewBottom;
    QWidget* viewEmpty;
    QPushButton* btnSyc;
    QPushButton* btnSync;
    QPushButton* btnEdit;
    QPushButton* btnAddShort;
    QLabel* label1;
    QLabel* label2;

private:
    // Shows the list or the prompt as the presenter says.
    void showState();
    const Row* rowAt(const IndexPath& indexPath) const {
        return indexPath.section == 0 ? list_->rowAt(indexPath.row) : nullptr;
    }
    void highlight(const IndexPath& indexPath, const QColor& color);
    void syncingChanged(bool syncing);
    // Opens the screen registered under the identifier.
    void openEditor(const QString& identifier);

    // Null when made with no session: the panel is then empty and downloads nothing.
    const std::shared_ptr<Session> session_;
    // Its changes are told also once the chat has gone.
    HeldPresenter<QuickReplyList> list_;
    shortReplyDelegate* delegate_ = nullptr;
    bool isEdit_ = false;
    QPointer<ShortCell> lastOperatorCell_;
};
