#pragma once

#include "platform/ui/ImageView.h"

// The avatar view of the contact and conversation rows: with
// needShowGrayImage set, every image assigned afterwards is shown in grey
// (the contact is not online). Changing the flag does not redraw.
class QwHeadImageView : public ImageView {
    Q_OBJECT
public:
    explicit QwHeadImageView(QWidget* parent = nullptr);

    bool needShowGrayImage() const { return needShowGrayImage_; }
    void setNeedShowGrayImage(bool gray) { needShowGrayImage_ = gray; }
    void setImage(const QImage& image) override;

    // An 8-bit grey copy without alpha; a null image when none can be made.
    static QImage getGrayImage(const QImage& image);

private:
    bool needShowGrayImage_ = false;
};
