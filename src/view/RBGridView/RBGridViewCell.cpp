/*
 * Holds a content view filling the cell and a delete badge above it. The badge shows only while
 * the cell is both editable and in editing mode, whichever is set last, and its click is passed on
 * as deleteTapped.
 */
#include "view/RBGridView/RBGridViewCell.h"

#include "platform/ui/Bundle.h"

#include <QIcon>
#include <QToolButton>

RBGridViewCell::RBGridViewCell(QWidget* parent) : QWidget(parent) {
    contentView_ = new QWidget(this);
    deleteButton_ = new QToolButton(this);
    deleteButton_->setObjectName(QStringLiteral("deleteBadge"));
    deleteButton_->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("close_x")))));
    deleteButton_->setIconSize(QSize(18, 18));
    deleteButton_->setAutoRaise(true);
    deleteButton_->resize(20, 20);
    deleteButton_->hide();
    connect(deleteButton_, &QToolButton::clicked, this, &RBGridViewCell::deleteTapped);
}

void RBGridViewCell::setDeleteButtonOffset(const QPoint& offset) {
    deleteOffset_ = offset;
    deleteButton_->move(offset);
}

void RBGridViewCell::setEditable(bool editable) {
    editable_ = editable;
    updateBadge();
}

void RBGridViewCell::setEditing(bool editing) {
    editing_ = editing;
    updateBadge();
}

void RBGridViewCell::resizeEvent(QResizeEvent*) {
    contentView_->setGeometry(rect());
    deleteButton_->move(deleteOffset_);
    // The badge and the content are siblings that may overlap, so the badge is raised to stay
    // visible and clickable.
    deleteButton_->raise();
}

void RBGridViewCell::updateBadge() {
    deleteButton_->setVisible(editable_ && editing_);
    deleteButton_->raise();
}
