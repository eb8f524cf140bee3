#pragma once

#include "platform/ui/TableViewCell.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class QLabel;
class TableView;

struct IndexPath {
    int section = -1;
    int row = -1;
    bool isValid() const { return section >= 0 && row >= 0; }
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

// A button revealed by swiping a row to the left.
struct TableRowAction {
    QString title;
    QColor color;
    std::function<void(const IndexPath&)> handler;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView* tableView) { return 1; }
    virtual int numberOfRowsInSection(TableView* tableView, int section) = 0;
    virtual TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) = 0;
    virtual QString titleForHeaderInSection(TableView* tableView, int section) { return {}; }
    // Titles of the side index; empty for no index.
    virtual QStringList sectionIndexTitlesForTableView(TableView* tableView) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView* tableView, const QString& title, int index) {
        return index;
    }
    virtual QList<TableRowAction> editActionsForRowAtIndexPath(TableView* tableView,
                                                               const IndexPath& indexPath) {
        return {};
    }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    virtual int heightForHeaderInSection(TableView* tableView, int section);
    // A header view of the list's own; the table takes ownership.
    virtual QWidget* viewForHeaderInSection(TableView* tableView, int section) { return nullptr; }
    virtual void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
};

// A scrolling list of sections of rows, asked of its data source and
// delegate: section headers, a side index, row selection, swipe buttons,
// pull-to-refresh at the top and load-more at the bottom. Every row is a
// cell widget; reloadData hands the cells back for reuse and asks again.
class TableView : public QScrollArea {
    Q_OBJECT
public:
    using CellFactory = std::function<TableViewCell*()>;

    explicit TableView(QWidget* parent = nullptr);

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }

    void registerCell(const QString& identifier, CellFactory factory);
    // A cell handed back by the last reload, or a new one from the registered
    // factory; nullptr for an identifier never registered.
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);

    void reloadData();
    int numberOfSections() const { return static_cast<int>(rowCounts_.size()); }
    int numberOfRowsInSection(int section) const;
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    IndexPath indexPathForCell(const TableViewCell* cell) const;
    QWidget* headerViewForSection(int section) const;
    // The rectangle of a row in the content's coordinates.
    QRect rectForRowAtIndexPath(const IndexPath& indexPath) const;

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height) { rowHeight_ = height; }
    int sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(int height) { sectionHeaderHeight_ = height; }
    void setBackgroundColor(const QColor& color);
    void setTableHeaderView(QWidget* view); // takes ownership
    void setTableFooterView(QWidget* view); // takes ownership

    // Selection: a tap selects the row and tells the delegate.
    void selectRowAtIndexPath(const IndexPath& indexPath);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated = false);
    IndexPath indexPathForSelectedRow() const { return selected_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

    enum class ScrollPosition { Top, Bottom };
    void scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position);
    void scrollToBottom();

    // Swipe buttons: reveals the row's edit actions (a swipe to the left does the same).
    bool showEditActions(const IndexPath& indexPath);
    void hideEditActions();
    QWidget* editActionsView() const { return actionsView_; }

    // Pull-to-refresh: the handler runs when the list is pulled down at its top.
    void setRefreshHandler(std::function<void()> handler);
    void beginRefreshing();
    void endRefreshing();
    bool isRefreshing() const { return refreshing_; }

    // Load-more: the handler runs when the list is scrolled to its end.
    void setLoadMoreHandler(std::function<void()> handler);
    void endLoadingMore();
    void setNoMoreData(bool noMore);
    bool isLoadingMore() const { return loadingMore_; }

    QWidget* sectionIndexBar() const { return indexBar_; }
    void scrollToSectionIndex(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Row {
        IndexPath indexPath;
        TableViewCell* cell;
    };

    void layoutRows();
    void adopt(TableViewCell* cell);
    void tapped(TableViewCell* cell);
    void checkLoadMore();
    void updateFooterText();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    QWidget* content_;
    QHash<QString, CellFactory> factories_;
    QHash<QString, QList<TableViewCell*>> pool_;
    QList<int> rowCounts_;
    QList<Row> rows_;
    QList<QWidget*> headers_;
    QPointer<QWidget> tableHeader_;
    QPointer<QWidget> tableFooter_;
    QLabel* refreshLabel_;
    QLabel* loadMoreLabel_;
    QWidget* indexBar_;
    QPointer<QWidget> actionsView_;
    IndexPath selected_;
    int rowHeight_ = 44;
    int sectionHeaderHeight_ = 22;
    bool allowsSelection_ = true;
    std::function<void()> refreshHandler_;
    std::function<void()> loadMoreHandler_;
    bool refreshing_ = false;
    bool loadingMore_ = false;
    bool noMoreData_ = false;
    bool loaded_ = false;
    QPoint pressPos_;
    QPointer<TableViewCell> pressedCell_;
    bool dragHandled_ = false;
};
