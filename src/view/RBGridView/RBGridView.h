#pragma once

#include "platform/dispatch/Timer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class RBGridViewCell;

// A grid of square items, a fixed number to a row, with an edit mode: delete
// badges on the items and dragging an item over another to exchange the two.
// Its owner switches it with doShake (edit, when canShark is set) and
// doNoShake (browse). A long press lifts an item only while isCanMove is
// set, which edit mode sets. The grid asks its owner for everything through
// the handlers below; main thread only.
class RBGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit RBGridView(QWidget* parent = nullptr);

    // Data source and actions.
    std::function<int()> numberOfItems;
    std::function<RBGridViewCell*(int index)> cellForItem; // a new item; the grid owns it
    std::function<void(int index)> didTapItem;
    std::function<void(int index)> didTapDelete;
    std::function<void(int from, int to)> exchangeItems;

    void setColumns(int columns);
    void setItemSide(int side);
    int itemSide() const { return side_; }
    // The height that n items take: whole rows, at least one.
    int heightForItems(int count) const;
    void reloadData();

    bool canShark() const { return canShark_; }
    void setCanShark(bool can) { canShark_ = can; }
    bool isCanMove() const { return isCanMove_; }
    void setIsCanMove(bool can) { isCanMove_ = can; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    void doShake();
    void doNoShake();

    QList<RBGridViewCell*> cells() const { return cells_; }
    // The index lifted for dragging, or -1.
    int liftedIndex() const { return lifted_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int indexAt(const QPoint& point) const;
    QRect frameOf(int index) const;
    void layoutCells();

    QList<RBGridViewCell*> cells_;
    int columns_ = 4;
    int side_ = 80;
    bool canShark_ = false;
    bool isCanMove_ = false;
    bool editing_ = false;
    int pressed_ = -1;
    int lifted_ = -1;
    Timer longPress_;
};
