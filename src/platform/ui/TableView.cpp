#include "platform/ui/TableView.h"

#include "platform/log/Log.h"
#include "platform/ui/InputClock.h"
#include "platform/ui/Theme.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kRefreshHeight = 50;
constexpr int kLoadMoreHeight = 44;
constexpr int kIndexWidth = 20;
constexpr int kDragThreshold = 30;

// The side index: one title per line; a press on a title jumps to its section.
class SectionIndexBar : public QWidget {
public:
    SectionIndexBar(TableView* table, QWidget* parent) : QWidget(parent), table_(table) {}
    QStringList titles;

    int indexAt(int y) const {
        if (titles.isEmpty()) {
            return -1;
        }
        const int top = (height() - lineHeight() * titles.size()) / 2;
        const int index = (y - top) / lineHeight();
        return qBound(0, index, static_cast<int>(titles.size()) - 1);
    }
    int lineHeight() const { return qMin(16, height() / qMax(1, static_cast<int>(titles.size()))); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Theme::kBrandBlue);
        p.setFont(Theme::font(11));
        const int top = (height() - lineHeight() * titles.size()) / 2;
        for (int i = 0; i < titles.size(); ++i) {
            p.drawText(QRect(0, top + i * lineHeight(), width(), lineHeight()), Qt::AlignCenter, titles[i]);
        }
    }
    void mousePressEvent(QMouseEvent* event) override { jump(event); }
    void mouseMoveEvent(QMouseEvent* event) override { jump(event); }

private:
    void jump(QMouseEvent* event) {
        const int index = indexAt(event->position().toPoint().y());
        if (index >= 0) {
            table_->scrollToSectionIndex(index);
        }
    }
    TableView* table_;
};

} // namespace

int TableViewDelegate::heightForRowAtIndexPath(TableView* tableView, const IndexPath&) {
    return tableView->rowHeight();
}

int TableViewDelegate::heightForHeaderInSection(TableView*, int) {
    return TableView::kAutomaticDimension;
}

TableView::TableView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Phone lists show no scroll bars; the wheel and the code still scroll them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(true);
    setWidget(content_);
    setBackgroundColor(Theme::kBackground);
    // A press is judged by when it was made, however late it is handled.
    InputClock::watch();

    refreshLabel_ = new QLabel(content_);
    refreshLabel_->setAlignment(Qt::AlignCenter);
    refreshLabel_->setStyleSheet(QStringLiteral("color:#999999;"));
    refreshLabel_->setText(QStringLiteral("正在刷新..."));
    refreshLabel_->hide();
    loadMoreLabel_ = new QLabel(content_);
    loadMoreLabel_->setAlignment(Qt::AlignCenter);
    loadMoreLabel_->setStyleSheet(QStringLiteral("color:#999999;"));
    loadMoreLabel_->hide();

    indexBar_ = new SectionIndexBar(this, this);
    indexBar_->hide();

    content_->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        layoutVisible();
        checkLoadMore();
    });
}

void TableView::setBackgroundColor(const QColor& color) {
    QPalette pal = content_->palette();
    pal.setColor(QPalette::Window, color);
    content_->setPalette(pal);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void TableView::registerCell(const QString& identifier, CellFactory factory) {
    factories_.insert(identifier, std::move(factory));
}

// This table, then the tables beside it under the same parent: a list and the
// search results laid over it hand their cells to each other, so a screen that
// answers the results with cells of its own table gets back the cells the
// results handed back, and no pool keeps cells that nothing asks for.
static QList<TableView*> tablesSharingCells(TableView* table) {
    QList<TableView*> tables{table};
    if (QWidget* parent = table->parentWidget()) {
        for (TableView* sibling : parent->findChildren<TableView*>(Qt::FindDirectChildrenOnly)) {
            if (sibling != table) {
                tables.append(sibling);
            }
        }
    }
    return tables;
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    for (TableView* table : tablesSharingCells(this)) {
        auto free = table->pool_.find(identifier);
        if (free != table->pool_.end() && !free->isEmpty()) {
            TableViewCell* cell = free->takeLast();
            cell->setSelected(false);
            cell->prepareForReuse();
            return cell;
        }
    }
    auto factory = factories_.constFind(identifier);
    if (factory == factories_.constEnd()) {
        return nullptr;
    }
    return (*factory)();
}

int TableView::numberOfRowsInSection(int section) const {
    return section >= 0 && section < numberOfSections() ? sections_[section].rowCount : 0;
}

bool TableView::contains(const IndexPath& indexPath) const {
    return indexPath.isValid() && indexPath.row < numberOfRowsInSection(indexPath.section);
}

int TableView::flatRow(const IndexPath& indexPath) const {
    return contains(indexPath) ? sections_[indexPath.section].firstRow + indexPath.row : -1;
}

IndexPath TableView::indexPathForFlatRow(int row) const {
    // The last section starting at or before the row: empty sections that share
    // its start come before it.
    auto it = std::ranges::upper_bound(sections_, row, {}, &Section::firstRow);
    const int section = static_cast<int>(it - sections_.begin()) - 1;
    return {section, row - sections_[section].firstRow};
}

int TableView::askRowHeight(const IndexPath& indexPath) {
    return qMax(0, delegate_ ? delegate_->heightForRowAtIndexPath(this, indexPath) : rowHeight_);
}

int TableView::firstRowHeight(const IndexPath& indexPath) {
    return estimatedRowHeight_ > 0 ? estimatedRowHeight_ : askRowHeight(indexPath);
}

// Asks a row's exact height when it still carries the estimate; returns by how much the height
// changed (the running sums after it are then behind by that much).
int TableView::measure(int row) {
    if (measured_[row]) {
        return 0;
    }
    measured_[row] = 1;
    const int height = askRowHeight(indexPathForFlatRow(row));
    const int delta = height - heights_[row];
    heights_[row] = height;
    return delta;
}

// Measures the rows [first, last] and corrects the running sums; true when a height changed.
bool TableView::measureRows(int first, int last) {
    int changed = -1;
    int delta = 0;
    for (int row = first; row <= last; ++row) {
        const int d = measure(row);
        if (d != 0 && changed < 0) {
            changed = row;
        }
        delta += d;
    }
    if (changed < 0) {
        return false;
    }
    const IndexPath ip = indexPathForFlatRow(changed);
    updateOffsetsFrom(ip.section, ip.row, Changed{last, delta});
    return true;
}

// Measures rows from row on, one way (step 1 down, -1 up), until they fill the view and its margin, and
// corrects the running sums; true when a height changed.
bool TableView::measureFrom(int row, int step) {
    const int wanted = viewport()->height() + kCellMargin;
    int lowest = -1;
    int highest = -1;
    int delta = 0;
    for (int covered = 0; row >= 0 && row < static_cast<int>(heights_.size()) && covered < wanted;
         row += step) {
        if (const int d = measure(row); d != 0) {
            lowest = lowest < 0 ? row : qMin(lowest, row);
            highest = qMax(highest, row);
            delta += d;
        }
        covered += heights_[row];
    }
    if (lowest < 0) {
        return false;
    }
    const IndexPath ip = indexPathForFlatRow(lowest);
    updateOffsetsFrom(ip.section, ip.row, Changed{highest, delta});
    return true;
}

void TableView::readSectionHeader(int section) {
    Section& s = sections_[section];
    s.title = dataSource_->titleForHeaderInSection(this, section);
    int height = delegate_ ? delegate_->heightForHeaderInSection(this, section) : kAutomaticDimension;
    if (height == kAutomaticDimension) {
        height = s.title.isEmpty() ? 0 : sectionHeaderHeight_;
    }
    s.headerHeight = qMax(0, height);
}

// Recomputes the running sums from a row on. Given the last row whose height changed and the sum of
// the changes, the rows after it only move by that sum: the cost is then the changed rows plus one
// addition per later row, which the compiler does many at a time.
void TableView::updateOffsetsFrom(int section, int row, std::optional<Changed> changed) {
    const int count = numberOfSections();
    if (section >= count) {
        if (count == 0) {
            rowsHeight_ = 0;
        }
        return;
    }
    const int lastExact = changed ? changed->lastRow : static_cast<int>(heights_.size()) - 1;
    int y = 0;
    if (row > 0) {
        const int flat = sections_[section].firstRow + row - 1;
        y = tops_[flat] + heights_[flat];
    } else if (section > 0) {
        const Section& before = sections_[section - 1];
        const int last = before.firstRow + before.rowCount - 1;
        y = before.rowCount > 0 ? tops_[last] + heights_[last] : before.top + before.headerHeight;
    }
    int s = section;
    for (; s < count; ++s) {
        Section& sec = sections_[s];
        if (s != section && sec.firstRow > lastExact) {
            break; // its header lies after the changed rows
        }
        if (s != section || row == 0) {
            sec.top = y;
            y += sec.headerHeight;
        }
        const int end = qMin(sec.firstRow + sec.rowCount, lastExact + 1);
        for (int flat = sec.firstRow + (s == section ? row : 0); flat < end; ++flat) {
            tops_[flat] = y;
            y += heights_[flat];
        }
        if (sec.firstRow + sec.rowCount > lastExact + 1) {
            ++s; // the rest of this section moves with the sections after it
            break;
        }
    }
    if (!changed) {
        rowsHeight_ = y;
        return;
    }
    const int delta = changed->delta;
    if (delta != 0) {
        for (auto it = tops_.begin() + lastExact + 1; it != tops_.end(); ++it) {
            *it += delta;
        }
        for (; s < count; ++s) {
            sections_[s].top += delta;
        }
    }
    rowsHeight_ += delta;
}

bool TableView::reloadLater() {
    if (!busy_) {
        return false;
    }
    reloadPending_ = true;
    return true;
}

void TableView::reloadData() {
    if (reloadLater()) {
        return;
    }
    hideEditActions();
    dropPendingTap();
    // Estimated rows lose their measures: the row at the top of the view keeps its place instead of
    // the offset, which the estimates would move.
    int anchor = -1;
    int anchorDelta = 0;
    if (estimatedRowHeight_ > 0 && loaded_ && !tops_.empty()) {
        const int viewTop = verticalScrollBar()->value() - rowsTop();
        anchor = qMax(0, static_cast<int>(std::ranges::upper_bound(tops_, viewTop) - tops_.begin()) - 1);
        anchorDelta = viewTop - tops_[anchor];
    }
    loaded_ = true;
    busy_ = true;
    recycleAll();
    sections_.clear();
    heights_.clear();
    tops_.clear();
    measured_.clear();
    rowsHeight_ = 0;
    if (dataSource_) {
        sections_.resize(qMax(0, dataSource_->numberOfSectionsInTableView(this)));
        int rows = 0;
        for (int s = 0; s < numberOfSections(); ++s) {
            sections_[s].firstRow = rows;
            sections_[s].rowCount = qMax(0, dataSource_->numberOfRowsInSection(this, s));
            rows += sections_[s].rowCount;
        }
        // One pass: each height is asked once and summed as it comes. Estimated rows are filled
        // without a call per row, in loops the compiler does many rows at a time: a long list
        // reloads nearly as fast as a short one.
        const int estimate = estimatedRowHeight_;
        heights_.assign(rows, estimate);
        tops_.resize(rows);
        measured_.assign(rows, estimate == 0);
        int y = 0;
        for (int s = 0; s < numberOfSections(); ++s) {
            readSectionHeader(s);
            Section& sec = sections_[s];
            sec.top = y;
            y += sec.headerHeight;
            int* tops = tops_.data() + sec.firstRow;
            if (estimate > 0) {
                for (int r = 0; r < sec.rowCount; ++r) {
                    tops[r] = y + r * estimate;
                }
                y += sec.rowCount * estimate;
                continue;
            }
            int* heights = heights_.data() + sec.firstRow;
            for (int r = 0; r < sec.rowCount; ++r) {
                heights[r] = askRowHeight({s, r});
                tops[r] = y;
                y += heights[r];
            }
        }
        rowsHeight_ = y;
    }
    auto* bar = static_cast<SectionIndexBar*>(indexBar_);
    const QStringList titles =
        dataSource_ ? dataSource_->sectionIndexTitlesForTableView(this) : QStringList();
    if (titles != bar->titles) {
        bar->titles = titles;
        // Drawn anew as a whole: nothing else repaints the bar, which lies beside the rows.
        bar->update();
    }
    bar->setVisible(!bar->titles.isEmpty());
    if (!contains(selected_)) {
        selected_ = {};
    }
    busy_ = false;
    if (anchor >= 0 && !tops_.empty()) {
        relayout(rowsTop() + tops_[qMin(anchor, static_cast<int>(tops_.size()) - 1)] + anchorDelta);
    } else {
        relayout();
    }
}

void TableView::reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths) {
    if (!loaded_) {
        reloadData();
        return;
    }
    if (reloadLater()) {
        return;
    }
    busy_ = true;
    int firstChanged = -1;
    for (const IndexPath& ip : indexPaths) {
        const int flat = flatRow(ip);
        if (flat < 0) {
            Log::info(
                QStringLiteral("TableView: no row %1 in section %2 to reload").arg(ip.row).arg(ip.section));
            continue;
        }
        const int height = askRowHeight(ip);
        measured_[flat] = 1;
        if (height != heights_[flat]) {
            heights_[flat] = height;
            firstChanged = firstChanged < 0 ? flat : qMin(firstChanged, flat);
        }
        auto live = std::ranges::find(liveRows_, flat, &LiveRow::row);
        if (live != liveRows_.end()) {
            recycle(live->cell);
            liveRows_.erase(live);
        }
    }
    if (firstChanged >= 0) {
        const IndexPath ip = indexPathForFlatRow(firstChanged);
        updateOffsetsFrom(ip.section, ip.row);
    }
    busy_ = false;
    relayout();
}

void TableView::reloadSections(const QList<int>& sectionList) {
    if (reloadLater()) {
        return;
    }
    if (!loaded_ || !dataSource_ || dataSource_->numberOfSectionsInTableView(this) != numberOfSections()) {
        if (loaded_) {
            Log::info(QStringLiteral("TableView: the number of sections changed; reloading all"));
        }
        reloadData();
        return;
    }
    dropPendingTap();
    busy_ = true;
    int first = numberOfSections();
    for (int s : sectionList) {
        if (s < 0 || s >= numberOfSections()) {
            Log::info(QStringLiteral("TableView: no section %1 to reload").arg(s));
            continue;
        }
        first = qMin(first, s);
        Section& sec = sections_[s];
        const int oldCount = sec.rowCount;
        const int newCount = qMax(0, dataSource_->numberOfRowsInSection(this, s));
        // Hand back the section's cells and header; later rows move by the change in count.
        std::erase_if(liveRows_, [&](const LiveRow& live) {
            const bool inSection = live.row >= sec.firstRow && live.row < sec.firstRow + oldCount;
            if (inSection) {
                recycle(live.cell);
            }
            return inSection;
        });
        std::erase_if(liveHeaders_, [&](const LiveHeader& header) {
            if (header.section == s) {
                recycleHeader(header);
            }
            return header.section == s;
        });
        shiftLiveRows(sec.firstRow + oldCount, newCount - oldCount);
        std::vector<int> heights(newCount);
        for (int r = 0; r < newCount; ++r) {
            heights[r] = firstRowHeight({s, r});
        }
        const auto at = heights_.begin() + sec.firstRow;
        heights_.erase(at, at + oldCount);
        heights_.insert(heights_.begin() + sec.firstRow, heights.begin(), heights.end());
        const auto measuredAt = measured_.begin() + sec.firstRow;
        measured_.erase(measuredAt, measuredAt + oldCount);
        measured_.insert(measured_.begin() + sec.firstRow, newCount, estimatedRowHeight_ == 0);
        tops_.resize(heights_.size());
        sec.rowCount = newCount;
        for (int later = s + 1; later < numberOfSections(); ++later) {
            sections_[later].firstRow += newCount - oldCount;
        }
        readSectionHeader(s);
        if (selected_.section == s && selected_.row >= newCount) {
            selected_ = {};
        }
    }
    updateOffsetsFrom(first, 0);
    busy_ = false;
    relayout();
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths) {
    if (reloadLater()) {
        return;
    }
    if (!loaded_ || !dataSource_) {
        reloadData();
        return;
    }
    QList<IndexPath> paths = indexPaths;
    std::ranges::sort(paths, {}, [](const IndexPath& ip) { return std::pair(ip.section, ip.row); });
    // The paths must account for exactly the rows each section gained.
    bool valid = dataSource_->numberOfSectionsInTableView(this) == numberOfSections() &&
                 std::ranges::adjacent_find(paths) == paths.end();
    QHash<int, int> added;
    for (const IndexPath& ip : paths) {
        valid = valid && ip.isValid() && ip.section < numberOfSections();
        added[ip.section] += 1;
    }
    for (auto it = added.cbegin(); valid && it != added.cend(); ++it) {
        const int newCount = dataSource_->numberOfRowsInSection(this, it.key());
        valid = newCount == sections_[it.key()].rowCount + it.value();
        for (const IndexPath& ip : paths) {
            valid = valid && (ip.section != it.key() || ip.row < newCount);
        }
    }
    if (!valid) {
        Log::info(QStringLiteral("TableView: inserted rows do not match the data source; reloading all"));
        reloadData();
        return;
    }
    if (paths.isEmpty()) {
        return;
    }
    dropPendingTap();
    busy_ = true;
    // The first visible row and how far the view's top is below its top.
    const int offset = verticalScrollBar()->value() - rowsTop();
    int anchor = -1;
    int anchorDelta = 0;
    if (!heights_.empty()) {
        anchor = qMax(0, static_cast<int>(std::ranges::upper_bound(tops_, offset) - tops_.begin()) - 1);
        anchorDelta = offset - tops_[anchor];
    }
    // In ascending order each path is the row's final place, and every row at or
    // after it moves down by one.
    for (const IndexPath& ip : paths) {
        const int flat = sections_[ip.section].firstRow + ip.row;
        heights_.insert(heights_.begin() + flat, firstRowHeight(ip));
        measured_.insert(measured_.begin() + flat, estimatedRowHeight_ == 0);
        sections_[ip.section].rowCount += 1;
        for (int later = ip.section + 1; later < numberOfSections(); ++later) {
            sections_[later].firstRow += 1;
        }
        shiftLiveRows(flat, 1);
        if (anchor >= flat) {
            ++anchor;
        }
        if (selected_.section == ip.section && selected_.row >= ip.row) {
            ++selected_.row;
        }
    }
    tops_.resize(heights_.size());
    updateOffsetsFrom(paths.first().section, paths.first().row);
    busy_ = false;
    relayout(anchor >= 0 ? std::optional(rowsTop() + tops_[anchor] + anchorDelta) : std::nullopt);
}

void TableView::shiftLiveRows(int fromRow, int delta) {
    for (LiveRow& live : liveRows_) {
        if (live.row >= fromRow) {
            live.row += delta;
        }
    }
}

void TableView::adopt(TableViewCell* cell) {
    if (cell->parent() != content_) {
        // A cell that served the table beside this one stops telling it its taps.
        for (QObject* up = cell->parent(); up; up = up->parent()) {
            if (auto* previous = qobject_cast<TableView*>(up)) {
                cell->removeEventFilter(previous);
                previous->watchInside(cell, false);
                break;
            }
        }
        cell->setParent(content_);
        cell->installEventFilter(this);
        if (refreshHandler_) {
            watchInside(cell, true);
        }
    }
    cell->show();
}

void TableView::recycle(TableViewCell* cell) {
    if (actionsView_ && actionsView_->parent() == cell) {
        hideEditActions();
    }
    cell->hide();
    if (cell->reuseIdentifier().isEmpty()) {
        // A cell without an identifier can never be asked for again.
        cell->deleteLater();
    } else {
        pool_[cell->reuseIdentifier()].append(cell);
    }
}

void TableView::recycleHeader(const LiveHeader& header) {
    if (!header.view) {
        return;
    }
    header.view->hide();
    if (header.titleLabel) {
        headerLabelPool_.append(static_cast<QLabel*>(header.view));
    } else {
        header.view->deleteLater();
    }
}

void TableView::recycleAll() {
    for (const LiveRow& live : liveRows_) {
        recycle(live.cell);
    }
    liveRows_.clear();
    for (const LiveHeader& header : liveHeaders_) {
        recycleHeader(header);
    }
    liveHeaders_.clear();
}

TableViewCell* TableView::makeCell(int row) {
    const IndexPath ip = indexPathForFlatRow(row);
    TableViewCell* cell = dataSource_ ? dataSource_->cellForRowAtIndexPath(this, ip) : nullptr;
    if (!cell) {
        cell = new TableViewCell;
    }
    // A cell taken from a pool by hand must not stay there.
    for (TableView* table : tablesSharingCells(this)) {
        if (auto free = table->pool_.find(cell->reuseIdentifier()); free != table->pool_.end()) {
            free->removeAll(cell);
        }
    }
    adopt(cell);
    cell->setSelected(ip == selected_);
    return cell;
}

int TableView::rowsTop() const {
    return qMax(refreshing_ ? kRefreshHeight : 0, pull_) + (tableHeader_ ? tableHeader_->height() : 0);
}

int TableView::rowWidth() const {
    return viewport()->width() - (indexBar_->isVisible() ? kIndexWidth : 0);
}

// Places everything but the rows, sizes the content, moves to the given
// offset if any, then lays out the rows in view once.
void TableView::relayout(std::optional<int> offset) {
    if (busy_) {
        relayoutPending_ = true;
        return;
    }
    busy_ = true;
    const int width = rowWidth();
    // The header shows while the list refreshes, and for as long as the pull that began the refresh
    // holds the rows down (a quick answer does not take it away under the pointer); right above the rows.
    const bool header = refreshing_ || (pullRefreshed_ && pull_ > 0);
    if (header) {
        refreshLabel_->setGeometry(0, qMax(kRefreshHeight, pull_) - kRefreshHeight, width, kRefreshHeight);
    }
    refreshLabel_->setVisible(header);
    int y = rowsTop();
    if (tableHeader_) {
        tableHeader_->setGeometry(0, y - tableHeader_->height(), width, tableHeader_->height());
    }
    y += rowsHeight_;
    if (tableFooter_) {
        tableFooter_->setGeometry(0, y, width, tableFooter_->height());
        y += tableFooter_->height();
    }
    if (loadMoreHandler_) {
        loadMoreLabel_->setGeometry(0, y, width, kLoadMoreHeight);
        loadMoreLabel_->show();
        y += kLoadMoreHeight;
    }
    y += insetBottom_;
    if (y > QWIDGETSIZE_MAX) {
        Log::info(
            QStringLiteral("TableView: %1 points of rows are more than a widget can hold; the end is cut")
                .arg(y));
        y = QWIDGETSIZE_MAX;
    }
    const int height = qMax(y, viewport()->height());
    content_->resize(viewport()->width(), height);
    // The scroll area learns the new size only from a resize event, which a
    // hidden table does not get yet; the range is set here so that a jump right
    // after a reload lands.
    verticalScrollBar()->setRange(0, height - viewport()->height());
    verticalScrollBar()->setPageStep(viewport()->height());
    if (offset) {
        verticalScrollBar()->setValue(*offset);
    }
    indexBar_->setGeometry(viewport()->width() - kIndexWidth, 0, kIndexWidth, viewport()->height());
    indexBar_->raise();
    busy_ = false;
    relayoutPending_ = false;
    layoutVisible();
}

// Hands back the cells of rows that left the view (and margin), places the rest
// and asks the data source for the rows that came in.
void TableView::layoutVisible() {
    if (busy_) {
        layoutPending_ = true;
        return;
    }
    busy_ = true;
    // Where the view must stand once rows that came in with the estimate were measured.
    std::optional<int> kept;
    do {
        layoutPending_ = false;
        const int width = rowWidth();
        const int base = rowsTop();
        const int top = verticalScrollBar()->value() - base - kCellMargin;
        const int bottom = verticalScrollBar()->value() + viewport()->height() - base + kCellMargin;
        // Rows [first, last] meet [top, bottom); none when the list is empty.
        int first = qMax(0, static_cast<int>(std::ranges::upper_bound(tops_, top) - tops_.begin()) - 1);
        const int last = static_cast<int>(std::ranges::lower_bound(tops_, bottom) - tops_.begin()) - 1;
        while (first <= last && tops_[first] + heights_[first] <= top) {
            ++first;
        }
        if (estimatedRowHeight_ > 0 && first <= last) {
            // The row at the top of the view, and how far the view's top is below the row's.
            const int viewTop = top + kCellMargin;
            const int anchor =
                qMax(0, static_cast<int>(std::ranges::upper_bound(tops_, viewTop) - tops_.begin()) - 1);
            const int anchorDelta = viewTop - tops_[anchor];
            if (measureRows(first, last)) {
                // The sums changed: the content is sized again, with that row where it was on screen,
                // and the rows then in view are laid out anew.
                kept = base + tops_[anchor] + anchorDelta;
                break;
            }
        }
        std::vector<LiveRow> kept;
        for (const LiveRow& live : liveRows_) {
            if (live.row >= first && live.row <= last) {
                kept.push_back(live);
            } else {
                recycle(live.cell);
            }
        }
        std::ranges::sort(kept, {}, &LiveRow::row);
        liveRows_.clear();
        layoutHeaders(top, bottom);
        auto next = kept.begin();
        for (int row = first; row <= last; ++row) {
            if (heights_[row] == 0) {
                continue;
            }
            TableViewCell* cell = nullptr;
            if (next != kept.end() && next->row == row) {
                cell = (next++)->cell;
            } else {
                cell = makeCell(row);
            }
            liveRows_.push_back({row, cell});
            cell->setGeometry(0, base + tops_[row], width, heights_[row]);
        }
        for (; next != kept.end(); ++next) {
            recycle(next->cell);
        }
    } while (layoutPending_);
    busy_ = false;
    if (kept || relayoutPending_) {
        relayout(kept); // which lays the rows out again, and ends here
    } else if (reloadPending_) {
        reloadPending_ = false;
        reloadData();
    }
}

void TableView::layoutHeaders(int top, int bottom) {
    const int base = rowsTop();
    const int width = rowWidth();
    const auto meets = [&](int s) {
        const Section& sec = sections_[s];
        return sec.headerHeight > 0 && sec.top < bottom && sec.top + sec.headerHeight > top;
    };
    std::erase_if(liveHeaders_, [&](const LiveHeader& header) {
        const bool gone = header.section >= numberOfSections() || !meets(header.section);
        if (gone) {
            recycleHeader(header);
        }
        return gone;
    });
    if (sections_.empty()) {
        return;
    }
    const int firstSection = qMax(
        0, static_cast<int>(std::ranges::upper_bound(sections_, top, {}, &Section::top) - sections_.begin()) -
               1);
    for (int s = firstSection; s < numberOfSections() && sections_[s].top < bottom; ++s) {
        if (!meets(s)) {
            continue;
        }
        auto live = std::ranges::find(liveHeaders_, s, &LiveHeader::section);
        if (live == liveHeaders_.end()) {
            LiveHeader header{s, delegate_ ? delegate_->viewForHeaderInSection(this, s) : nullptr, false};
            if (!header.view && !sections_[s].title.isEmpty()) {
                QLabel* label = headerLabelPool_.isEmpty() ? nullptr : headerLabelPool_.takeLast();
                if (!label) {
                    label = new QLabel;
                    label->setFont(Theme::font(13));
                    label->setAutoFillBackground(true);
                    label->setStyleSheet(QStringLiteral("color:#666666;background:#EBEBEB;"));
                }
                label->setText(QStringLiteral("  ") + sections_[s].title);
                header = {s, label, true};
            }
            if (header.view) {
                header.view->setParent(content_);
                header.view->show();
            }
            live = liveHeaders_.insert(liveHeaders_.end(), header);
        }
        if (live->view) {
            live->view->setGeometry(0, base + sections_[s].top, width, sections_[s].headerHeight);
        }
    }
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    const int flat = flatRow(indexPath);
    auto live = std::ranges::find(liveRows_, flat, &LiveRow::row);
    return flat >= 0 && live != liveRows_.end() ? live->cell : nullptr;
}

IndexPath TableView::indexPathForCell(const TableViewCell* cell) const {
    auto live = std::ranges::find(liveRows_, cell, &LiveRow::cell);
    return live != liveRows_.end() ? indexPathForFlatRow(live->row) : IndexPath{};
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const {
    const int top = verticalScrollBar()->value() - rowsTop();
    const int bottom = top + viewport()->height();
    QList<IndexPath> paths;
    for (const LiveRow& live : liveRows_) {
        if (tops_[live.row] < bottom && tops_[live.row] + heights_[live.row] > top) {
            paths.append(indexPathForFlatRow(live.row));
        }
    }
    return paths;
}

QList<TableViewCell*> TableView::visibleCells() const {
    QList<TableViewCell*> cells;
    for (const IndexPath& ip : indexPathsForVisibleRows()) {
        cells.append(cellForRowAtIndexPath(ip));
    }
    return cells;
}

QWidget* TableView::headerViewForSection(int section) const {
    auto live = std::ranges::find(liveHeaders_, section, &LiveHeader::section);
    return live != liveHeaders_.end() ? live->view : nullptr;
}

QRect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) const {
    const int flat = flatRow(indexPath);
    return flat < 0 ? QRect() : QRect(0, rowsTop() + tops_[flat], rowWidth(), heights_[flat]);
}

QRect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return {};
    }
    const Section& s = sections_[section];
    return QRect(0, rowsTop() + s.top, rowWidth(), s.headerHeight);
}

void TableView::setTableHeaderView(QWidget* view) {
    delete tableHeader_;
    tableHeader_ = view;
    if (view) {
        view->setParent(content_);
        view->show();
    }
    relayout();
}

void TableView::setTableFooterView(QWidget* view) {
    delete tableFooter_;
    tableFooter_ = view;
    if (view) {
        view->setParent(content_);
        view->show();
    }
    relayout();
}

void TableView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Like the phone's table, a list asks its data source when it is first shown.
    if (!loaded_ && dataSource_) {
        reloadData();
    }
}

void TableView::hideEvent(QHideEvent* event) {
    QScrollArea::hideEvent(event);
    // A hidden list is under no pointer; nor is a press on it still going on.
    dropPendingTap();
    pressed_ = false;
    dragging_ = false;
    pressedInner_ = nullptr;
    if (pull_ != 0) {
        pull_ = 0;
        relayout();
    }
    setPointerOver(false);
    // Its screen gave way (to the screen its row opened, or another tab): the row tapped is not left
    // marked for when it comes back. A window that is only minimised keeps it.
    if (!event->spontaneous() && selected_.isValid()) {
        deselectRowAtIndexPath(selected_);
    }
}

void TableView::enterEvent(QEnterEvent* event) {
    QScrollArea::enterEvent(event);
    setPointerOver(true);
}

void TableView::leaveEvent(QEvent* event) {
    QScrollArea::leaveEvent(event);
    setPointerOver(false);
}

void TableView::setPointerOver(bool over) {
    if (over == pointerOver_) {
        return;
    }
    pointerOver_ = over;
    emit pointerOverChanged(over);
}

void TableView::dropPendingTap() {
    pressedPath_ = {};
    pressedCell_ = nullptr;
}

void TableView::setContentInsetBottom(int inset) {
    inset = qMax(0, inset);
    if (inset == insetBottom_) {
        return;
    }
    insetBottom_ = inset;
    relayout();
}

void TableView::resizeEvent(QResizeEvent* event) {
    // Judged by the range the rows were laid out for, before the scroll area takes the new size.
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->maximum() > 0 && bar->value() >= bar->maximum();
    QScrollArea::resizeEvent(event);
    relayout();
    if (atEnd) {
        scrollToBottom();
    }
}

void TableView::selectRowAtIndexPath(const IndexPath& indexPath) {
    if (TableViewCell* old = cellForRowAtIndexPath(selected_)) {
        old->setSelected(false);
    }
    selected_ = indexPath;
    if (TableViewCell* cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(true);
    }
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool) {
    if (TableViewCell* cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(false);
    }
    if (selected_ == indexPath) {
        selected_ = {};
    }
}

void TableView::tapped(const IndexPath& ip) {
    if (!contains(ip) || !allowsSelection_) {
        return;
    }
    selectRowAtIndexPath(ip);
    if (delegate_) {
        delegate_->didSelectRowAtIndexPath(this, ip);
    }
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position) {
    if (!contains(indexPath)) {
        return;
    }
    // The rows the jump brings into view are measured first, so that it lands exactly.
    if (estimatedRowHeight_ > 0 &&
        measureFrom(flatRow(indexPath), position == ScrollPosition::Top ? 1 : -1)) {
        relayout();
    }
    const QRect r = rectForRowAtIndexPath(indexPath);
    const int target =
        position == ScrollPosition::Top ? r.top() : r.top() + r.height() - viewport()->height();
    verticalScrollBar()->setValue(target);
}

void TableView::scrollToBottom() {
    if (estimatedRowHeight_ > 0 && !heights_.empty() &&
        measureFrom(static_cast<int>(heights_.size()) - 1, -1)) {
        relayout();
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TableView::scrollToSectionIndex(int index) {
    auto* bar = static_cast<SectionIndexBar*>(indexBar_);
    if (!dataSource_ || index < 0 || index >= bar->titles.size()) {
        return;
    }
    const int section = dataSource_->sectionForSectionIndexTitle(this, bar->titles[index], index);
    if (section >= 0 && section < numberOfSections()) {
        verticalScrollBar()->setValue(rectForHeaderInSection(section).top());
    }
}

bool TableView::showEditActions(const IndexPath& indexPath) {
    hideEditActions();
    TableViewCell* cell = cellForRowAtIndexPath(indexPath);
    if (!cell || !dataSource_) {
        return false;
    }
    const QList<TableRowAction> actions = dataSource_->editActionsForRowAtIndexPath(this, indexPath);
    if (actions.isEmpty()) {
        return false;
    }
    auto* strip = new QWidget(cell);
    int x = 0;
    for (const TableRowAction& action : actions) {
        auto* button = new QPushButton(action.title, strip);
        button->setFont(Theme::font(15));
        button->setStyleSheet(
            QStringLiteral("QPushButton{color:white;border:none;background:%1;}")
                .arg(action.color.isValid() ? action.color.name() : Theme::kDestructive.name()));
        const int w = qMax(72, button->fontMetrics().horizontalAdvance(action.title) + 30);
        button->setGeometry(x, 0, w, cell->height());
        x += w;
        auto handler = action.handler;
        connect(button, &QPushButton::clicked, this, [this, handler, indexPath] {
            hideEditActions();
            if (handler) {
                handler(indexPath);
            }
        });
    }
    strip->setGeometry(cell->width() - x, 0, x, cell->height());
    strip->show();
    strip->raise();
    actionsView_ = strip;
    return true;
}

void TableView::hideEditActions() {
    // Taken first: hiding it may move the pointer onto the list, whose screen may reload it.
    if (QWidget* strip = actionsView_) {
        actionsView_ = nullptr;
        strip->hide();
        strip->deleteLater();
    }
}

void TableView::setRefreshHandler(std::function<void()> handler) {
    refreshHandler_ = std::move(handler);
    if (refreshHandler_) {
        for (const LiveRow& live : liveRows_) {
            watchInside(live.cell, true);
        }
    }
}

void TableView::beginRefreshing() {
    if (refreshing_ || !refreshHandler_) {
        return;
    }
    refreshing_ = true;
    relayout();
    verticalScrollBar()->setValue(0);
    refreshHandler_();
}

void TableView::endRefreshing() {
    if (!refreshing_) {
        return;
    }
    refreshing_ = false;
    relayout();
}

void TableView::setLoadMoreHandler(std::function<void()> handler) {
    loadMoreHandler_ = std::move(handler);
    if (!loadMoreHandler_) {
        loadMoreLabel_->hide();
    }
    updateFooterText();
    relayout();
}

void TableView::endLoadingMore() {
    loadingMore_ = false;
    updateFooterText();
}

void TableView::setNoMoreData(bool noMore) {
    noMoreData_ = noMore;
    updateFooterText();
}

void TableView::updateFooterText() {
    loadMoreLabel_->setText(noMoreData_    ? QStringLiteral("没有更多数据了")
                            : loadingMore_ ? QStringLiteral("正在加载...")
                                           : QStringLiteral("上拉加载更多"));
}

void TableView::checkLoadMore() {
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() == 0 || bar->value() < bar->maximum()) {
        return;
    }
    loadMore();
}

void TableView::loadMore() {
    if (!loadMoreHandler_ || loadingMore_ || noMoreData_) {
        return;
    }
    loadingMore_ = true;
    updateFooterText();
    loadMoreHandler_();
}

void TableView::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->angleDelta().y() > 0 && bar->value() == 0 && refreshHandler_) {
        beginRefreshing();
    }
    // A list shorter than the view cannot scroll to its end: a pull up there loads more.
    if (event->angleDelta().y() < 0 && bar->maximum() == 0) {
        loadMore();
    }
    QScrollArea::wheelEvent(event);
}

void TableView::dragPulled(int pastTop) {
    if (!refreshHandler_) {
        return;
    }
    // The rows follow the pointer down past the top, and go back up when it lets go.
    if (pastTop != pull_) {
        pull_ = pastTop;
        relayout();
    }
    // Once a pull: a refresh that ends while the pointer still pulls does not start another.
    if (pastTop > kPullThreshold && !refreshing_ && !pullRefreshed_) {
        pullRefreshed_ = true;
        beginRefreshing();
    }
}

// Installs (or removes) the list's filter on every widget inside a row: in a list pulled to refresh, a
// drag that starts on a tile or a button inside a row moves the list too.
void TableView::watchInside(QWidget* row, bool watch) {
    for (QWidget* inner : row->findChildren<QWidget*>()) {
        if (watch) {
            inner->installEventFilter(this);
        } else {
            inner->removeEventFilter(this);
        }
    }
}

TableViewCell* TableView::rowAround(QObject* inner) const {
    for (QObject* up = inner; up; up = up->parent()) {
        if (up == actionsView_) {
            return nullptr; // the swipe buttons take their own clicks
        }
        if (auto* cell = qobject_cast<TableViewCell*>(up)) {
            return cell->parent() == content_ ? cell : nullptr;
        }
    }
    return nullptr;
}

void TableView::pressBegan(QMouseEvent* e, TableViewCell* cell, QWidget* inner) {
    // A finger has no hover: its press brings the pointer over the list.
    setPointerOver(true);
    pressed_ = e->button() == Qt::LeftButton;
    pressPos_ = e->globalPosition().toPoint();
    pressMs_ = InputClock::happenedMs(*e);
    pressValue_ = verticalScrollBar()->value();
    pressedCell_ = cell;
    // The row is the one under the pointer now, whatever the rows do before the release.
    pressedPath_ = cell ? indexPathForCell(cell) : IndexPath{};
    // A press that a widget inside the row ignores comes on to the row, which clears this again.
    pressedInner_ = inner;
    dragHandled_ = false;
    dragging_ = false;
    pullRefreshed_ = false;
}

bool TableView::pointerMoved(QMouseEvent* e) {
    const QPoint d = e->globalPosition().toPoint() - pressPos_;
    if (!dragging_) {
        if (pressedCell_ && d.x() < -kDragThreshold && qAbs(d.y()) < kDragThreshold) {
            dragHandled_ = true;
            letGoOfInner();
            showEditActions(pressedPath_);
            return true;
        }
        if (qAbs(d.y()) < kTapSlop || qAbs(d.y()) < qAbs(d.x())) {
            return false;
        }
        // Now a drag: the list follows the pointer from where it was pressed.
        dragging_ = true;
        dropPendingTap();
        letGoOfInner();
    }
    QScrollBar* bar = verticalScrollBar();
    const int target = pressValue_ - d.y();
    bar->setValue(target);
    dragPulled(qMax(0, -target));
    // Past the end of a list too short to scroll, a pull up loads more (a longer one loads
    // once it reaches its end).
    if (!dragHandled_ && target - bar->maximum() > kPullThreshold) {
        loadMore();
    }
    return true;
}

void TableView::letGoOfInner() {
    QWidget* inner = pressedInner_;
    pressedInner_ = nullptr;
    if (!inner) {
        return;
    }
    // The press is the list's now. As Qt's own flick does, the widget is let go far outside itself: a
    // button is no longer down, and nothing takes it for a click. The real release goes to the list.
    const QPointF outside(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, inner->mapToGlobal(outside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    releasingInner_ = true;
    QCoreApplication::sendEvent(inner, &release);
    releasingInner_ = false;
}

bool TableView::eventFilter(QObject* watched, QEvent* event) {
    if (releasingInner_) {
        return QScrollArea::eventFilter(watched, event);
    }
    auto* cell = qobject_cast<TableViewCell*>(watched);
    QWidget* inner = nullptr;
    if (!cell && watched != content_) {
        cell = refreshHandler_ ? rowAround(watched) : nullptr;
        if (!cell) {
            return QScrollArea::eventFilter(watched, event);
        }
        inner = static_cast<QWidget*>(watched);
    }
    if (event->type() == QEvent::ChildAdded && refreshHandler_ && watched != content_) {
        // A widget that comes into a row later (a tile of a new fill) is watched as well.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType() && child != actionsView_) {
            child->installEventFilter(this);
            watchInside(static_cast<QWidget*>(child), true);
        }
        return QScrollArea::eventFilter(watched, event);
    }
    if (inner) {
        return innerPointerEvent(inner, cell, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (closeRevealedActions()) {
            return true;
        }
        pressBegan(e, cell, nullptr);
        return cell != nullptr;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_ || dragHandled_ || !(e->buttons() & Qt::LeftButton)) {
            return false;
        }
        pointerMoved(e);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint d = e->globalPosition().toPoint() - pressPos_;
        if (pressed_ && !dragging_ && !dragHandled_ && pressedPath_.isValid() &&
            d.manhattanLength() < kTapSlop) {
            // A copy: what the tap does may hide or reload the list, which forgets the pressed row.
            const IndexPath path = pressedPath_;
            dropPendingTap();
            tapped(path);
        }
        if (dragging_) {
            dragPulled(0);
        }
        pressed_ = false;
        dragging_ = false;
        dropPendingTap();
        return cell != nullptr;
    }
    default:
        return QScrollArea::eventFilter(watched, event);
    }
}

// A press anywhere else while a row's buttons are revealed closes them and does nothing more.
bool TableView::closeRevealedActions() {
    if (!actionsView_) {
        return false;
    }
    setPointerOver(true);
    hideEditActions();
    pressed_ = false;
    dropPendingTap();
    return true;
}

// The pointer on a widget inside a row of a list pulled to refresh: the widget keeps its clicks, and
// the list takes the press over once it becomes a drag or a swipe.
bool TableView::innerPointerEvent(QWidget* inner, TableViewCell* cell, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (closeRevealedActions()) {
            return true;
        }
        pressBegan(static_cast<QMouseEvent*>(event), cell, inner);
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton)) {
            return false;
        }
        if (dragging_ || dragHandled_) {
            // The list's press since it became a drag or a swipe: the widget sees no more of it.
            if (!dragHandled_) {
                pointerMoved(e);
            }
            return true;
        }
        return pointerMoved(e);
    }
    case QEvent::MouseButtonRelease: {
        if (!pressed_) {
            return false;
        }
        const bool listTookIt = dragging_ || dragHandled_;
        if (!pressedInner_ && !listTookIt) {
            // The widget ignored the press and the row took it: the release goes on to the row, whose
            // tap it may be.
            return false;
        }
        if (dragging_) {
            dragPulled(0);
        }
        pressed_ = false;
        dragging_ = false;
        pressedInner_ = nullptr;
        dropPendingTap();
        return listTookIt;
    }
    default:
        return QScrollArea::eventFilter(inner, event);
    }
}
