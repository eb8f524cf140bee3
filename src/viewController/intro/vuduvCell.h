/*
 * A widget holding a single picture view as its child, which the caller reaches through
 * imageView() to set the picture.
 */
#pragma once

#include <QWidget>

class ImageView;

// One intro page: a full-size picture.
class vuduvCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kReuseIdentifier = "vuduvCell";

    explicit vuduvCell(QWidget* parent = nullptr);

    ImageView* imageView() const { return imageView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageView* imageView_;
};
