#pragma once

#include "platform/ui/TableViewCell.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMouseEvent;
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
    // Asked once per row when the table (re)loads it; the table keeps the answer.
    virtual int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath);
    // TableView::kAutomaticDimension: the table's section header height for a
    // section with a title, none for a section without.
    virtual int heightForHeaderInSection(TableView* tableView, int section);
    // A header view of the list's own, asked when the header comes into view;
    // the table takes ownership and deletes it when it leaves the view.
    virtual QWidget* viewForHeaderInSection(TableView* tableView, int section) { return nullptr; }
    virtual void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
};

// A scrolling list of sections of rows, asked of its data source and
// delegate: section headers, a side index, row selection, swipe buttons,
// pull-to-refresh at the top and load-more at the bottom.
//
// Like the phone's table it keeps cell widgets only for the rows in view plus
// kCellMargin above and below: a row that scrolls out hands its cell back to
// the pool of its reuse identifier, where dequeueReusableCellWithIdentifier
// finds it for the next row coming in (a cell without an identifier is
// deleted instead); a row of height 0 gets no cell. Row and header heights
// are asked once per row and section and kept with their running sums, so the
// scroll range, a jump to a row and a reload of a long list cost the rows'
// heights, not their widgets. Section headers are made only while in view too.
// All rows together may be as tall as a widget can be (16 777 215 points);
// the rows past that are logged and cut off.
//
// With an estimated row height (setEstimatedRowHeight) a load asks no row
// heights: every row takes the estimate until it comes into view (or within
// the margin), when its exact height is asked once and the running sums are
// corrected; the row at the top of the view keeps its place on screen while
// rows above it are measured, and a jump to a row measures the rows it brings
// into view first. Rectangles of rows not yet measured are estimates.
//
// A press and release without moving selects the row that was under the
// pointer when the press began; a reload of the rows while the button is down
// drops the tap rather than select whatever row came there. A vertical drag
// moves the list with the pointer, as a finger does (a click stays a click: the
// list moves once the pointer has gone kTapSlop points); dragged past the top it
// pulls to refresh (the rows follow the pointer down, the refresh header above
// them), past the end it loads more. In a list pulled to refresh the
// drag may start on a widget inside a row that takes its own clicks (a tile, a
// button) too: once it is a drag the press is the list's, and the widget is let
// go without a click.
//
// A resize (the window's banner coming or going above the list) keeps the
// list's place: one scrolled to its end shows its end, its last row whole,
// in the view of the new height, and one at its top stays at its top.
//
// Updates: reloadData asks everything again and keeps the scroll offset;
// reloadRowsAtIndexPaths and reloadSections ask only those rows again;
// insertRowsAtIndexPaths tells the table about rows the data source already
// has, and keeps the first visible row where it is on screen, so rows added
// above it (older history paged in) do not move what the user reads. An
// update asked while the table hands cells out or back (a cell hidden or
// shown under the pointer makes Qt tell the list that the pointer came or
// left, and a screen may reload the list on that) waits until the table is
// done with its rows, and then reloads it as a whole.
class TableView : public QScrollArea {
    Q_OBJECT
public:
    using CellFactory = std::function<TableViewCell*()>;
    static constexpr int kAutomaticDimension = -1;
    // Cells are kept for rows this far above and below the view.
    static constexpr int kCellMargin = 88;
    // A pointer that moved less than this between press and release clicked.
    static constexpr int kTapSlop = 10;
    // How far a drag pulls past the top (or the end) to refresh (or load more).
    static constexpr int kPullThreshold = 60;

    explicit TableView(QWidget* parent = nullptr);

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }

    void registerCell(const QString& identifier, CellFactory factory);
    // A cell handed back by a row that left the view, or a new one from the
    // registered factory; nullptr for an identifier never registered.
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);

    void reloadData();
    // Asks these rows again (height and cell); an index path out of range is
    // logged and skipped.
    void reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths);
    // Asks these sections again (row count, header and rows); the data source
    // must still have as many sections, or the whole table reloads.
    void reloadSections(const QList<int>& sections);
    // The data source already holds the new rows, given by their new index
    // paths. The first visible row keeps its place on screen. Paths that do not
    // match the data source's new row counts are logged and the whole table
    // reloads instead.
    void insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths);

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The cell of a row in view (or within the margin); nullptr for any other row.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    IndexPath indexPathForCell(const TableViewCell* cell) const;
    // The rows whose rectangles meet the view, top to bottom, and their cells.
    QList<IndexPath> indexPathsForVisibleRows() const;
    QList<TableViewCell*> visibleCells() const;
    // The header view of a section in view; nullptr for any other section.
    QWidget* headerViewForSection(int section) const;
    // Rectangles in the content's coordinates, whether the row is in view or not (estimated for a row
    // not measured yet).
    QRect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    QRect rectForHeaderInSection(int section) const;
    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height) { rowHeight_ = height; }
    // 0 (the default): every row's height is asked when the table loads it.
    int estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(int height) { estimatedRowHeight_ = qMax(0, height); }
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

    // Room below the rows (and the footer) that the list can be scrolled into, as the phone's
    // content inset: a list shorter than its view can then keep its rows where they show.
    int contentInsetBottom() const { return insetBottom_; }
    void setContentInsetBottom(int inset);

    // Whether the pointer is over the list: it came over it (or pressed on it, as a finger that has
    // no hover) and has not left it since, nor has the list been hidden.
    bool isPointerOver() const { return pointerOver_; }
    // When the button last went down on the list, on the clock's monotonic scale (0 before any press):
    // the press of the tap a delegate is told of, as the press event tells it however late it was
    // handled.
    qint64 lastPressMs() const { return pressMs_; }

signals:
    void pointerOverChanged(bool over);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A drag went this far past the top of the list (0 when it is back within or let go): the rows of a
    // list with a refresh handler follow it down, and past kPullThreshold it begins refreshing, once a
    // pull.
    virtual void dragPulled(int pastTop);

private:
    struct Section {
        int rowCount = 0;
        int firstRow = 0; // index of its first row among all rows
        int top = 0;      // of its header, from the top of the rows
        int headerHeight = 0;
        QString title;
    };
    struct LiveRow {
        int row; // index among all rows
        TableViewCell* cell;
    };
    struct LiveHeader {
        int section;
        QWidget* view; // nullptr when the section has a header height but nothing to show
        bool titleLabel;
    };

    int rowsTop() const;
    int rowWidth() const;
    int flatRow(const IndexPath& indexPath) const;
    IndexPath indexPathForFlatRow(int row) const;
    bool contains(const IndexPath& indexPath) const;
    int askRowHeight(const IndexPath& indexPath);
    // The height a row starts with: the estimate, or the exact height when there is none.
    int firstRowHeight(const IndexPath& indexPath);
    int measure(int row);
    bool measureRows(int first, int last);
    bool measureFrom(int row, int step);
    void readSectionHeader(int section);
    // The rows up to lastRow were measured anew; together their heights changed by delta.
    struct Changed {
        int lastRow;
        int delta;
    };
    void updateOffsetsFrom(int section, int row, std::optional<Changed> changed = std::nullopt);
    void shiftLiveRows(int fromRow, int delta);
    void relayout(std::optional<int> offset = std::nullopt);
    void layoutVisible();
    void layoutHeaders(int top, int bottom);
    TableViewCell* makeCell(int row);
    void recycle(TableViewCell* cell);
    void recycleHeader(const LiveHeader& header);
    void recycleAll();
    void adopt(TableViewCell* cell);
    // An update of the rows asked while the table is busy with them is not done in the middle of that:
    // the table reloads as a whole once it is done. True when it waits so.
    bool reloadLater();
    void tapped(const IndexPath& indexPath);
    void checkLoadMore();
    void loadMore();
    void setPointerOver(bool over);
    // The rows under a pressed button changed: its release taps nothing.
    void dropPendingTap();
    // Closes a row's revealed buttons, if any, as a press elsewhere does; true when it did.
    bool closeRevealedActions();
    void pressBegan(QMouseEvent* e, TableViewCell* cell, QWidget* inner);
    // A move of the pressed pointer: it swipes the row or drags the list once it has gone far enough.
    // Answers whether the list took it.
    bool pointerMoved(QMouseEvent* e);
    bool innerPointerEvent(QWidget* inner, TableViewCell* cell, QEvent* event);
    void watchInside(QWidget* row, bool watch);
    // The row of this list that the widget lies inside; none outside the rows or in the swipe buttons.
    TableViewCell* rowAround(QObject* inner) const;
    // The widget inside a row that took the press gives it up to the list.
    void letGoOfInner();
    void updateFooterText();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    QWidget* content_;
    QHash<QString, CellFactory> factories_;
    QHash<QString, QList<TableViewCell*>> pool_;
    std::vector<Section> sections_;
    std::vector<int> heights_;   // of every row, sections one after another
    std::vector<int> tops_;      // of every row, from the top of the rows
    std::vector<char> measured_; // of every row: whether its height is the exact one
    int rowsHeight_ = 0;
    std::vector<LiveRow> liveRows_;       // by row index
    std::vector<LiveHeader> liveHeaders_; // by section
    QList<QLabel*> headerLabelPool_;
    QPointer<QWidget> tableHeader_;
    QPointer<QWidget> tableFooter_;
    QLabel* refreshLabel_;
    QLabel* loadMoreLabel_;
    QWidget* indexBar_;
    QPointer<QWidget> actionsView_;
    IndexPath selected_;
    int rowHeight_ = 44;
    int estimatedRowHeight_ = 0;
    int sectionHeaderHeight_ = 22;
    bool allowsSelection_ = true;
    std::function<void()> refreshHandler_;
    std::function<void()> loadMoreHandler_;
    bool refreshing_ = false;
    bool loadingMore_ = false;
    bool noMoreData_ = false;
    bool loaded_ = false;
    // Set while the model is rebuilt or cells are asked for or handed back: a
    // resize or scroll that this causes then only asks for one more layout, and
    // an update of the rows asked meanwhile one whole reload once this is done.
    bool busy_ = false;
    bool layoutPending_ = false;
    bool relayoutPending_ = false;
    bool reloadPending_ = false;
    int insetBottom_ = 0;
    bool pointerOver_ = false;
    QPoint pressPos_;
    qint64 pressMs_ = 0;
    int pressValue_ = 0; // the scroll position when the button went down
    bool pressed_ = false;
    // The row under the pointer when the button went down; none over no row, or once the rows changed.
    IndexPath pressedPath_;
    QPointer<TableViewCell> pressedCell_;
    // The widget inside the pressed row that took the press (a tile, a button) in a list pulled to
    // refresh; none when the row itself did.
    QPointer<QWidget> pressedInner_;
    // Set while that widget is let go: the release sent to it passes the list by.
    bool releasingInner_ = false;
    // The press became a swipe or a refresh: it neither scrolls nor taps any more.
    bool dragHandled_ = false;
    // The press became a drag that moves the list.
    bool dragging_ = false;
    // How far a drag pulls the rows of a list with a refresh handler down past its top.
    int pull_ = 0;
    // The pull of this press has begun a refresh.
    bool pullRefreshed_ = false;
};
