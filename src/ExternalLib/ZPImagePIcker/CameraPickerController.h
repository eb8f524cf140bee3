#pragma once

#include "platform/ui/ViewController.h"

#include <QImage>

#include <functional>

class ImageView;
class QPushButton;

// The camera screen: the viewfinder with "拍照" and "取消". A photo taken
// goes to onPicked, a cancel to onCancel; the owner dismisses the screen.
class CameraPickerController : public ViewController {
    Q_OBJECT
public:
    CameraPickerController();
    ~CameraPickerController() override;

    std::function<void(const QImage& photo)> onPicked;
    std::function<void()> onCancel;

    QPushButton* btnTake() const { return btnTake_; }
    QPushButton* btnCancel() const { return btnCancel_; }

    void takePicture();

protected:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageView* viewfinder_;
    QPushButton* btnTake_;
    QPushButton* btnCancel_;
    bool taking_ = false;
};
