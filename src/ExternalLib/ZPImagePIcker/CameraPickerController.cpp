/*
 * Feeds live frames from the shared camera into a viewfinder above a bar with two buttons, and
 * hands one captured photo at a time to the owner. Frames run from viewDidLoad until the screen
 * disappears or is destroyed. Both camera callbacks hold a QPointer, so one that arrives after its
 * target is gone does nothing.
 */
#include "ExternalLib/ZPImagePIcker/CameraPickerController.h"

#include "platform/log/Log.h"
#include "platform/media/Camera.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QPointer>
#include <QPushButton>

namespace {

constexpr int kBarHeight = 80;

} // namespace

CameraPickerController::CameraPickerController() {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("CameraPickerController{background:black;}"));
    viewfinder_ = new ImageView(this);
    viewfinder_->setContentMode(ImageView::ContentMode::AspectFit);
    btnTake_ = new QPushButton(QStringLiteral("拍照"), this);
    btnTake_->setObjectName(QStringLiteral("btnTake"));
    btnTake_->setFont(Theme::font(16));
    btnTake_->setStyleSheet(QStringLiteral("QPushButton{background:white;color:black;border-radius:30px;}"));
    btnCancel_ = new QPushButton(QStringLiteral("取消"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setFont(Theme::font(16));
    btnCancel_->setFlat(true);
    btnCancel_->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;}"));
    connect(btnTake_, &QPushButton::clicked, this, [this] { takePicture(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        if (onCancel) {
            onCancel();
        }
    });
}

CameraPickerController::~CameraPickerController() {
    // Covers a screen destroyed without having disappeared first.
    Camera::shared().stop();
}

void CameraPickerController::viewDidLoad() {
    QPointer<ImageView> finder(viewfinder_);
    Camera::shared().start([finder](const QImage& frame) {
        if (finder) {
            finder->setImage(frame);
        }
    });
}

void CameraPickerController::viewDidDisappear(bool) {
    Camera::shared().stop();
}

void CameraPickerController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    // The viewfinder takes what is left above the 80-pixel bar. At width 400 the round button
    // starts at x = (400 - 60) / 2 = 170, with 10 pixels free above and below it.
    viewfinder_->setGeometry(0, 0, width(), height() - kBarHeight);
    btnTake_->setGeometry((width() - 60) / 2, height() - kBarHeight + 10, 60, 60);
    btnCancel_->setGeometry(10, height() - kBarHeight + 20, 60, 40);
}

void CameraPickerController::takePicture() {
    if (taking_) {
        return;
    }
    // Set before capture() so that further taps are ignored until its callback has come.
    taking_ = true;
    QPointer<CameraPickerController> self(this);
    Camera::shared().capture([self](const QImage& photo) {
        if (!self) {
            return;
        }
        // Cleared before the null check, so a failed capture also lets the user try again.
        self->taking_ = false;
        if (photo.isNull()) {
            Log::info(QStringLiteral("error: no photo taken"));
            return;
        }
        if (self->onPicked) {
            self->onPicked(photo);
        }
    });
}
