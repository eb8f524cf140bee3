#pragma once

#include "platform/ui/DrawnOnce.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

// Shows one picture, scaled by its content mode. A picture by address shows
// the placeholder until the image loader has it.
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill, AspectFit, AspectFill };

    explicit ImageView(QWidget* parent = nullptr);

    QImage image() const { return image_; }
    virtual void setImage(const QImage& image);
    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode);

    // Shows the placeholder, then the picture at the address once loaded; an
    // address that cannot be loaded leaves the placeholder.
    void setImageWithURL(const QUrl& url, const QImage& placeholder);
    QUrl imageURL() const { return url_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& painter) const;

    QImage image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
    // The picture as last scaled for the view's size.
    DrawnOnce drawn_;
    QUrl url_;
    quint64 generation_ = 0;
};
