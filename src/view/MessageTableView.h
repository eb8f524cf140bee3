#pragma once

#include "platform/ui/TableView.h"

#include <functional>

// The chat's table. Its content offset is the scroll position, or, while the
// list is dragged (or wheeled) down past its top, minus how far: the pull the
// chat screen reads to load older messages.
//
// Every update keeps the row the reader is at, the first row in view, where it
// shows: rows added above it (older history), rows added below it (new
// messages) and rows that change size leave it in place, also when the list
// is shorter than its view: room is made below the rows then, and it shrinks
// as the reader scrolls back. Only a list that showed its end follows new rows
// at its end: it shows its end again after the update. Its newest row is its
// last: a list that showed its end, also one its view held whole, shows its
// end again after a resize (the window's banner coming or going), so that the
// rows that come while the view is shorter follow it too.
class MessageTableView : public TableView {
    Q_OBJECT
public:
    // For each row the table showed before an update, its row now; -1 when it is gone.
    using RowNow = std::function<int(int rowBefore)>;

    explicit MessageTableView(QWidget* parent = nullptr);

    // Reloads every row; rowNow tells where the rows went (none: each is where it was).
    void reloadKeepingPlace(const RowNow& rowNow = nullptr);
    // The same for rows the data source added, or changed, alone: only they are asked again.
    // Rows added at the end of a list that showed its end come into view a screen at a time.
    void insertRowsKeepingPlace(const QList<IndexPath>& indexPaths);
    void reloadRowsKeepingPlace(const QList<IndexPath>& indexPaths);
    double contentOffsetY() const;

    // Runs with the new content offset after every scroll and pull step.
    void setScrollHandler(std::function<void(double offsetY)> handler) { scrolled_ = std::move(handler); }
    // Runs when the list is tapped (pressed and let go without dragging).
    void setTapHandler(std::function<void()> handler) { tapped_ = std::move(handler); }
    // For measurements: runs with the row's index each time the cell of a row is
    // painted. Off (empty) by default.
    void setRowPaintHook(std::function<void(int row)> hook) { rowPainted_ = std::move(hook); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragPulled(int pastTop) override;

private:
    void setPull(double pull);
    // Where the last row ends, in the content's coordinates.
    int rowsBottom() const;
    // Runs the update and puts the rows back as the class comment says; true when the list showed
    // its end and follows it.
    bool keepingPlace(const std::function<void()>& change, const RowNow& rowNow);
    // Scrolls to the value, with room below the rows when the list is too short to reach it.
    void placeAt(int value);
    // The room below the rows that the value needs.
    int roomFor(int value) const;
    int rowCount() const { return numberOfSections() > 0 ? numberOfRowsInSection(0) : 0; }

    std::function<void(double)> scrolled_;
    std::function<void()> tapped_;
    std::function<void(int)> rowPainted_;
    double pull_ = 0;    // points pulled past the top, as a negative offset
    int paintedTo_ = -1; // where the rows the last paint showed end; none yet
    bool pressed_ = false;
    QPoint pressStart_;
};
