#include "view/MessageTableView.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <utility>
#include <vector>

MessageTableView::MessageTableView(QWidget* parent) : TableView(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The room below the rows shrinks as the reader scrolls back into the rows, never grows.
        if (const int room = roomFor(value); room < contentInsetBottom()) {
            setContentInsetBottom(room);
        }
        if (pull_ == 0 && scrolled_) {
            scrolled_(value);
        }
    });
}

double MessageTableView::contentOffsetY() const {
    return pull_ != 0 ? pull_ : verticalScrollBar()->value();
}

void MessageTableView::reloadKeepingPlace(const RowNow& rowNow) {
    keepingPlace([this] { reloadData(); }, rowNow);
}

void MessageTableView::insertRowsKeepingPlace(const QList<IndexPath>& indexPaths) {
    // Where the rows not painted yet begin: the new ones at the end of the content, and any
    // that came since the last paint, when saves come faster than paints.
    const int unpainted = paintedTo_ >= 0 ? std::min(paintedTo_, rowsBottom()) : rowsBottom();
    QList<int> added;
    for (const IndexPath& at : indexPaths) {
        added.append(at.row);
    }
    std::sort(added.begin(), added.end());
    // In ascending order each added row pushes the rows at or after its place down by one.
    const auto rowNow = [&added](int row) {
        for (const int at : added) {
            row += at <= row ? 1 : 0;
        }
        return row;
    };
    const bool followed = keepingPlace([&] { insertRowsAtIndexPaths(indexPaths); }, rowNow);
    // The list that showed its end follows the rows added there. When they are more than a
    // screen holds, it shows them a screen at a time, each painted, rather than leaping to
    // the last: none of them scrolls past unseen.
    QScrollBar* bar = verticalScrollBar();
    const int screen = viewport()->height();
    const int end = bar->value();
    if (!followed || !isVisible() || screen <= 0 || end <= unpainted) {
        return;
    }
    for (int at = unpainted; at < end; at += screen) {
        bar->setValue(at);
        viewport()->repaint();
    }
    bar->setValue(end);
}

void MessageTableView::reloadRowsKeepingPlace(const QList<IndexPath>& indexPaths) {
    keepingPlace([&] { reloadRowsAtIndexPaths(indexPaths); }, nullptr);
}

bool MessageTableView::keepingPlace(const std::function<void()>& change, const RowNow& rowNow) {
    QScrollBar* bar = verticalScrollBar();
    const int screen = viewport()->height();
    // The list shows its end: its last row ends within the view, as in every list the view holds whole.
    const bool atEnd = rowsBottom() <= bar->value() + screen;
    // The rows in view, each with where it ends below the view's top: a row is held by its end, since
    // its time line on top comes and goes as rows are added above it. The row read is the first one
    // whose top shows: a row cut by the view's top may be one that has just come above the rows read
    // and shows only its end (under the refresh header, or where a time line went), and history comes
    // a row at a time: held, it would let the next older rows push the rows read down.
    std::vector<std::pair<int, int>> shown;
    std::vector<std::pair<int, int>> cut;
    for (const IndexPath& at : indexPathsForVisibleRows()) {
        const QRect r = rectForRowAtIndexPath(at);
        (r.top() >= bar->value() ? shown : cut).emplace_back(at.row, r.bottom() - bar->value());
    }
    std::sort(shown.begin(), shown.end());
    std::sort(cut.begin(), cut.end());
    shown.insert(shown.end(), cut.begin(), cut.end());
    change();
    const int rows = rowCount();
    // Older rows came above the row read: it stays where it shows, also in a list that showed its end
    // (one the view held whole gets room below its rows for that).
    const bool olderCame = !shown.empty() && rowNow && rowNow(shown.front().first) > shown.front().first;
    if (atEnd && rows > 0 && !olderCame) {
        placeAt(std::max(bar->value(), rowsBottom() - screen));
        return true;
    }
    // The row read stays put; when it went, the next one that stayed.
    for (const auto& [before, end] : shown) {
        if (const int row = rowNow ? rowNow(before) : before; row >= 0 && row < rows) {
            placeAt(rectForRowAtIndexPath({0, row}).bottom() - end);
            break;
        }
    }
    return false;
}

void MessageTableView::resizeEvent(QResizeEvent* event) {
    // The page step is still the height of the view the rows were laid out for.
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = rowCount() > 0 && rowsBottom() <= bar->value() + bar->pageStep();
    TableView::resizeEvent(event);
    if (atEnd) {
        placeAt(std::max(bar->value(), rowsBottom() - viewport()->height()));
    }
}

int MessageTableView::roomFor(int value) const {
    return std::max(0, value + viewport()->height() - rowsBottom());
}

void MessageTableView::placeAt(int value) {
    setContentInsetBottom(roomFor(value));
    verticalScrollBar()->setValue(value);
}

int MessageTableView::rowsBottom() const {
    for (int section = numberOfSections() - 1; section >= 0; --section) {
        if (const int rows = numberOfRowsInSection(section); rows > 0) {
            return rectForRowAtIndexPath({section, rows - 1}).bottom() + 1;
        }
    }
    return 0;
}

void MessageTableView::setPull(double pull) {
    if (pull == pull_) {
        return;
    }
    pull_ = pull;
    if (scrolled_) {
        scrolled_(contentOffsetY());
    }
}

bool MessageTableView::eventFilter(QObject* watched, QEvent* event) {
    // Watch taps before the table handles them; the table moves the list with a drag.
    switch (event->type()) {
    case QEvent::Paint:
        if (qobject_cast<TableViewCell*>(watched)) {
            paintedTo_ = std::min(rowsBottom(), verticalScrollBar()->value() + viewport()->height());
        }
        if (rowPainted_) {
            if (auto* cell = qobject_cast<TableViewCell*>(watched)) {
                if (const IndexPath at = indexPathForCell(cell); at.isValid()) {
                    rowPainted_(at.row);
                }
            }
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            pressed_ = true;
            pressStart_ = e->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (pressed_ && (at - pressStart_).manhattanLength() < kTapSlop && tapped_) {
            tapped_();
        }
        pressed_ = false;
        setPull(0);
        break;
    }
    default:
        break;
    }
    return TableView::eventFilter(watched, event);
}

void MessageTableView::dragPulled(int pastTop) {
    // The chat screen reads the pull from the offset; the table's own pull-to-refresh stays unused.
    setPull(-pastTop);
}

void MessageTableView::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy > 0 && verticalScrollBar()->value() == 0) {
        // A wheel turned up at the top pulls further, 40 points a notch.
        setPull(pull_ - dy / 120.0 * 40);
        event->accept();
        return;
    }
    setPull(0);
    QScrollArea::wheelEvent(event);
}
