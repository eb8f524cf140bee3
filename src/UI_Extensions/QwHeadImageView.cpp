#include "UI_Extensions/QwHeadImageView.h"

QwHeadImageView::QwHeadImageView(QWidget* parent) : ImageView(parent) {}

void QwHeadImageView::setImage(const QImage& image) {
    if (needShowGrayImage_) {
        const QImage gray = getGrayImage(image);
        ImageView::setImage(gray.isNull() ? image : gray);
        return;
    }
    ImageView::setImage(image);
}

QImage QwHeadImageView::getGrayImage(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
        return {};
    }
    return image.convertToFormat(QImage::Format_Grayscale8);
}
