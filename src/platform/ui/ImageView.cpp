/*
 * The setters store what to show and ask for a repaint; painting goes through drawn_, which keeps
 * the scaled result. A new picture or mode clears drawn_ here, while a new view size is noticed by
 * drawn_ itself.
 */
#include "platform/ui/ImageView.h"

#include "platform/net/ImageLoader.h"

#include <QPainter>

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const QImage& image) {
    // A row shown again sets the picture it shows already.
    if (image.cacheKey() != image_.cacheKey()) {
        drawn_.clear();
    }
    image_ = image;
    update();
}

void ImageView::setContentMode(ContentMode mode) {
    if (mode != mode_) {
        drawn_.clear();
    }
    mode_ = mode;
    update();
}

void ImageView::setImageWithURL(const QUrl& url, const QImage& placeholder) {
    url_ = url;
    // Raised even for an empty address, so a load still under way for an earlier one is ignored
    // when it arrives.
    const quint64 generation = ++generation_;
    setImage(placeholder);
    if (!url.isValid() || url.isEmpty()) {
        return;
    }
    ImageLoader::shared().load(url, this, [this, generation](const QImage& image) {
        // A later address for this view wins over an earlier one still loading.
        if (generation == generation_ && !image.isNull()) {
            setImage(image);
        }
    });
}

void ImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    QPainter p(this);
    // Scaled once for the view's size, then copied.
    drawn_.paint(p, *this, [this](QPainter& on) { draw(on); });
}

void ImageView::draw(QPainter& p) const {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = image_.size();
    if (mode_ == ContentMode::ScaleToFill) {
        p.drawImage(rect(), image_);
        return;
    }
    // A 100 by 50 picture in a 40 by 40 view becomes 40 by 20 with AspectFit, and 80 by 40 with
    // AspectFill, where the clip cuts 20 off each side.
    size.scale(this->size(),
               mode_ == ContentMode::AspectFit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    p.setClipRect(rect());
    p.drawImage(target, image_);
}
