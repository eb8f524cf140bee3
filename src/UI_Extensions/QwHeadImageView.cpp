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
    // Grey, but transparent where the picture is: a copy without alpha would turn the round avatar's
    // corners black, and they show as a dark rim around the rounded head.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int level = qGray(line[x]);
            line[x] = qRgba(level, level, level, qAlpha(line[x]));
        }
    }
    return grey;
}
