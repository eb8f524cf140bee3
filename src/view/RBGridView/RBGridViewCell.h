#pragma once

#include <QWidget>

class QToolButton;

// One item of an RBGridView: a content view and a delete badge that shows
// while the grid edits and the item may be deleted.
class RBGridViewCell : public QWidget {
    Q_OBJECT
public:
    explicit RBGridViewCell(QWidget* parent = nullptr);

    QWidget* contentView() const { return contentView_; }
    QToolButton* deleteButton() const { return deleteButton_; }
    // Where the badge's top left corner sits in the item.
    void setDeleteButtonOffset(const QPoint& offset);
    // Whether this item takes part in edit mode at all.
    void setEditable(bool editable);
    bool isEditable() const { return editable_; }
    void setEditing(bool editing);
    bool isEditing() const { return editing_; }

signals:
    void deleteTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateBadge();

    QWidget* contentView_;
    QToolButton* deleteButton_;
    QPoint deleteOffset_;
    bool editable_ = true;
    bool editing_ = false;
};
