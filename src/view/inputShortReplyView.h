#pragma once

#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "view/ShortCell.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class shortReplyDelegate;

// The agent's quick replies as a one-level tree: group rows, each open group
// followed by its phrases. In the input bar a tapped phrase goes to the
// delegate; in edit mode (the edit screen) rows offer "编辑" and "删除". With
// no usable quick reply stored it shows a prompt instead: first to
// synchronise, after a synchronisation that found nothing to add a phrase.
// Every change goes to the server first and reaches the store only once the
// server accepted it. Main thread.
class inputShortReplyView : public QWidget,
                            public TableViewDataSource,
                            public TableViewDelegate,
                            public shortCellDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxPhraseLength = 700;
    static constexpr int kMaxGroupNameLength = 20;
    static constexpr int kStripHeight = 36;
    // Highlight of the phrase last tapped or swiped.
    static inline const QColor kTapColor{228, 234, 255};
    static inline const QColor kSwipeColor{196, 218, 255};

    // A row of the list: a group, or a phrase of an open group.
    struct Row {
        bool isGroup = true;
        ShortReplyGroupDB group; // the row's group, or the phrase's group
        ShortReplyDB phrase;
    };

    explicit inputShortReplyView(QWidget* parent = nullptr);

    void setDelegate(shortReplyDelegate* delegate) { delegate_ = delegate; }
    shortReplyDelegate* delegate() const { return delegate_; }
    void setEdit(bool edit);
    bool isEdit() const { return isEdit_; }
    bool isDownloaded() const { return isDownloaded_; }
    bool needDownload() const { return needDownload_; }
    bool isSyncing() const { return syncing_; }
    // True while the prompt shows instead of the list.
    bool isEmptyState() const;

    // Rebuilds the list from the store with the named group open and every
    // other closed (an empty name closes all), or shows the prompt; then tells the delegate.
    void reloadShortsData(const QString& groupName = QString());
    // Re-reads the groups as stored, open ones with their phrases, and shows them.
    void reloadTable();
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

    // The refusal toast of an edited phrase or group name, "" when it is accepted.
    static QString phraseRefusal(const QString& text);
    static QString groupNameRefusal(const QString& text);

    const std::vector<ShortReplyGroupDB>& shortsArray() const { return shortsArray_; }
    const std::vector<Row>& tabelData() const { return tabelData_; }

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
    // The group of id 0 is fixed; its phrases are the agent's like any other.
    bool isEditable(const Row& row) const { return !row.isGroup || row.group.groupID.value_or(0) != 0; }
    const Row* rowAt(const IndexPath& indexPath) const;
    void readGroups();
    void rebuildRows();
    void highlight(const IndexPath& indexPath, const QColor& color);
    void setSyncing(bool syncing);
    // Opens the screen registered under the identifier, handing it this panel.
    void openEditor(const QString& identifier);

    shortReplyDelegate* delegate_ = nullptr;
    bool isEdit_ = false;
    bool isDownloaded_ = false;
    bool needDownload_ = false;
    bool syncing_ = false;
    std::vector<ShortReplyGroupDB> shortsArray_;
    std::vector<Row> tabelData_;
    QPointer<ShortCell> lastOperatorCell_;
};
