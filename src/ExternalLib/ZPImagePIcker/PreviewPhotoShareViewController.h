#pragma once

#include "ExternalLib/ZPImagePIcker/PreviewPhotosViewController.h"

#include <functional>

// A photo just taken, before it goes into the chat: "拍照分享". The bottom
// box chooses the original size ("原图(%lluK)"); a photo that fits the page
// is always sent at original size, so its box stays ticked. "发送" calls back
// with true; the caller reads the box and dismisses the preview.
class PreviewPhotoShareViewController : public PreviewPhotosViewController {
    Q_OBJECT
public:
    using CallBack = std::function<void(bool send, PreviewPhotoShareViewController* preview)>;

    PreviewPhotoShareViewController(const QImage& image, const QString& filePath, CallBack callBack);

    bool isOnlySrcImage() const { return isOnlySrcImage_; }
    QString filePath() const { return filePath_; }
    // The photo's view on the page.
    QWidget* photoView() const { return photoView_; }

    void onSendOldShare();
    void doneOKShare();

protected:
    void viewDidLoad() override;
    void addSelectImageView() override;
    void addTitleButton() override;
    void setBottomView() override;
    void scrollViewDidScroll() override {}
    void layoutPages() override;

private:
    QString filePath_;
    CallBack callBackFunc_;
    bool isOnlySrcImage_ = true;
    bool sent_ = false;
    QWidget* photoView_ = nullptr;
};
