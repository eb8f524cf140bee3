#include "platform/ui/TableView.h"

#include "platform/ui/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr int kRefreshHeight = 50;
constexpr int kLoadMoreHeight = 44;
constexpr int kIndexWidth = 20;
constexpr int kDragThreshold = 30;
constexpr int kPullThreshold = 60;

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

int TableViewDelegate::heightForHeaderInSection(TableView* tableView, int) {
    return tableView->sectionHeaderHeight();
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
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkLoadMore(); });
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

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    QList<TableViewCell*>& free = pool_[identifier];
    if (!free.isEmpty()) {
        TableViewCell* cell = free.takeLast();
        cell->setSelected(false);
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.constFind(identifier);
    if (factory == factories_.constEnd()) {
        return nullptr;
    }
    TableViewCell* cell = (*factory)();
    return cell;
}

int TableView::numberOfRowsInSection(int section) const {
    return section >= 0 && section < rowCounts_.size() ? rowCounts_[section] : 0;
}

void TableView::reloadData() {
    hideEditActions();
    loaded_ = true;
    for (const Row& row : rows_) {
        row.cell->hide();
        if (row.cell->reuseIdentifier().isEmpty()) {
            // A cell without an identifier can never be asked for again.
            row.cell->deleteLater();
        } else {
            pool_[row.cell->reuseIdentifier()].append(row.cell);
        }
    }
    rows_.clear();
    qDeleteAll(headers_);
    headers_.clear();
    rowCounts_.clear();
    if (!dataSource_) {
        layoutRows();
        return;
    }
    const int sections = qMax(0, dataSource_->numberOfSectionsInTableView(this));
    for (int s = 0; s < sections; ++s) {
        rowCounts_.append(qMax(0, dataSource_->numberOfRowsInSection(this, s)));
    }
    for (int s = 0; s < sections; ++s) {
        QWidget* header = delegate_ ? delegate_->viewForHeaderInSection(this, s) : nullptr;
        const QString title = dataSource_->titleForHeaderInSection(this, s);
        if (!header && !title.isEmpty()) {
            auto* label = new QLabel(QStringLiteral("  ") + title);
            label->setFont(Theme::font(13));
            label->setAutoFillBackground(true);
            label->setStyleSheet(QStringLiteral("color:#666666;background:#EBEBEB;"));
            header = label;
        }
        if (header) {
            header->setParent(content_);
            header->show();
        }
        headers_.append(header);
        for (int r = 0; r < rowCounts_[s]; ++r) {
            IndexPath ip{s, r};
            TableViewCell* cell = dataSource_->cellForRowAtIndexPath(this, ip);
            if (!cell) {
                cell = new TableViewCell;
            }
            // A cell taken from the pool by hand must not stay there.
            pool_[cell->reuseIdentifier()].removeAll(cell);
            adopt(cell);
            cell->setSelected(ip == selected_);
            rows_.append({ip, cell});
        }
    }
    // Cells left in the pool stay hidden until a later reload asks for them.
    auto* bar = static_cast<SectionIndexBar*>(indexBar_);
    bar->titles = dataSource_->sectionIndexTitlesForTableView(this);
    bar->setVisible(!bar->titles.isEmpty());
    if (selected_.isValid() && !cellForRowAtIndexPath(selected_)) {
        selected_ = {};
    }
    layoutRows();
}

void TableView::adopt(TableViewCell* cell) {
    if (cell->parent() != content_) {
        cell->setParent(content_);
        cell->installEventFilter(this);
    }
    cell->show();
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    for (const Row& row : rows_) {
        if (row.indexPath == indexPath) {
            return row.cell;
        }
    }
    return nullptr;
}

IndexPath TableView::indexPathForCell(const TableViewCell* cell) const {
    for (const Row& row : rows_) {
        if (row.cell == cell) {
            return row.indexPath;
        }
    }
    return {};
}

QWidget* TableView::headerViewForSection(int section) const {
    return section >= 0 && section < headers_.size() ? headers_[section] : nullptr;
}

QRect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) const {
    TableViewCell* cell = cellForRowAtIndexPath(indexPath);
    return cell ? cell->geometry() : QRect();
}

void TableView::setTableHeaderView(QWidget* view) {
    delete tableHeader_;
    tableHeader_ = view;
    if (view) {
        view->setParent(content_);
        view->show();
    }
    layoutRows();
}

void TableView::setTableFooterView(QWidget* view) {
    delete tableFooter_;
    tableFooter_ = view;
    if (view) {
        view->setParent(content_);
        view->show();
    }
    layoutRows();
}

void TableView::layoutRows() {
    const int width = viewport()->width() - (indexBar_->isVisible() ? kIndexWidth : 0);
    int y = 0;
    if (refreshing_) {
        refreshLabel_->setGeometry(0, 0, width, kRefreshHeight);
        y += kRefreshHeight;
    }
    if (tableHeader_) {
        tableHeader_->setGeometry(0, y, width, tableHeader_->height());
        y += tableHeader_->height();
    }
    int rowIndex = 0;
    for (int s = 0; s < rowCounts_.size(); ++s) {
        if (QWidget* header = headers_.value(s)) {
            const int h = delegate_ ? delegate_->heightForHeaderInSection(this, s) : sectionHeaderHeight_;
            header->setGeometry(0, y, width, h);
            y += h;
        }
        for (int r = 0; r < rowCounts_[s]; ++r, ++rowIndex) {
            const Row& row = rows_[rowIndex];
            const int h = delegate_ ? delegate_->heightForRowAtIndexPath(this, row.indexPath) : rowHeight_;
            row.cell->setGeometry(0, y, width, h);
            y += h;
        }
    }
    if (tableFooter_) {
        tableFooter_->setGeometry(0, y, width, tableFooter_->height());
        y += tableFooter_->height();
    }
    if (loadMoreHandler_) {
        loadMoreLabel_->setGeometry(0, y, width, kLoadMoreHeight);
        loadMoreLabel_->show();
        y += kLoadMoreHeight;
    }
    content_->resize(viewport()->width(), qMax(y, viewport()->height()));
    indexBar_->setGeometry(viewport()->width() - kIndexWidth, 0, kIndexWidth, viewport()->height());
    indexBar_->raise();
}

void TableView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Like the phone's table, a list asks its data source when it is first shown.
    if (!loaded_ && dataSource_) {
        reloadData();
    }
}

void TableView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutRows();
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

void TableView::tapped(TableViewCell* cell) {
    IndexPath ip = indexPathForCell(cell);
    if (!ip.isValid() || !allowsSelection_) {
        return;
    }
    selectRowAtIndexPath(ip);
    if (delegate_) {
        delegate_->didSelectRowAtIndexPath(this, ip);
    }
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position) {
    QRect r = rectForRowAtIndexPath(indexPath);
    if (r.isNull()) {
        return;
    }
    const int target = position == ScrollPosition::Top ? r.top() : r.bottom() - viewport()->height() + 1;
    verticalScrollBar()->setValue(target);
}

void TableView::scrollToBottom() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TableView::scrollToSectionIndex(int index) {
    auto* bar = static_cast<SectionIndexBar*>(indexBar_);
    if (!dataSource_ || index < 0 || index >= bar->titles.size()) {
        return;
    }
    const int section = dataSource_->sectionForSectionIndexTitle(this, bar->titles[index], index);
    if (QWidget* header = headerViewForSection(section)) {
        verticalScrollBar()->setValue(header->y());
    } else {
        scrollToRowAtIndexPath({section, 0}, ScrollPosition::Top);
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
    if (actionsView_) {
        actionsView_->hide();
        actionsView_->deleteLater();
        actionsView_ = nullptr;
    }
}

void TableView::setRefreshHandler(std::function<void()> handler) {
    refreshHandler_ = std::move(handler);
}

void TableView::beginRefreshing() {
    if (refreshing_ || !refreshHandler_) {
        return;
    }
    refreshing_ = true;
    refreshLabel_->show();
    layoutRows();
    verticalScrollBar()->setValue(0);
    refreshHandler_();
}

void TableView::endRefreshing() {
    if (!refreshing_) {
        return;
    }
    refreshing_ = false;
    refreshLabel_->hide();
    layoutRows();
}

void TableView::setLoadMoreHandler(std::function<void()> handler) {
    loadMoreHandler_ = std::move(handler);
    if (!loadMoreHandler_) {
        loadMoreLabel_->hide();
    }
    updateFooterText();
    layoutRows();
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
    if (!loadMoreHandler_ || loadingMore_ || noMoreData_ || bar->maximum() == 0 ||
        bar->value() < bar->maximum()) {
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
    QScrollArea::wheelEvent(event);
}

bool TableView::eventFilter(QObject* watched, QEvent* event) {
    auto* cell = qobject_cast<TableViewCell*>(watched);
    if (!cell && watched != content_) {
        return QScrollArea::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (actionsView_) {
            // A tap anywhere else closes the revealed buttons and does nothing more.
            hideEditActions();
            pressedCell_ = nullptr;
            return true;
        }
        pressPos_ = e->globalPosition().toPoint();
        pressedCell_ = cell;
        dragHandled_ = false;
        return cell != nullptr;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (dragHandled_ || !(e->buttons() & Qt::LeftButton)) {
            return false;
        }
        const QPoint d = e->globalPosition().toPoint() - pressPos_;
        if (pressedCell_ && d.x() < -kDragThreshold && qAbs(d.y()) < kDragThreshold) {
            dragHandled_ = true;
            showEditActions(indexPathForCell(pressedCell_));
        } else if (d.y() > kPullThreshold && verticalScrollBar()->value() == 0 && refreshHandler_) {
            dragHandled_ = true;
            beginRefreshing();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint d = e->globalPosition().toPoint() - pressPos_;
        if (!dragHandled_ && pressedCell_ == cell && cell && d.manhattanLength() < 10) {
            tapped(cell);
        }
        pressedCell_ = nullptr;
        return cell != nullptr;
    }
    default:
        return QScrollArea::eventFilter(watched, event);
    }
}
