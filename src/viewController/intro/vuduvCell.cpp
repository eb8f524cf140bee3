/*
 * Stretches the picture view over the whole cell at each resize, as no layout does it.
 */
#include "viewController/intro/vuduvCell.h"

#include "platform/ui/ImageView.h"

vuduvCell::vuduvCell(QWidget* parent) : QWidget(parent), imageView_(new ImageView(this)) {
    imageView_->setContentMode(ImageView::ContentMode::AspectFill);
}

void vuduvCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    imageView_->setGeometry(rect());
}
