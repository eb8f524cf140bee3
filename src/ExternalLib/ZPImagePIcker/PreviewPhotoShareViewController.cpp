/*
 * Previews the single photo in srcImage_ instead of a list of picks, reusing the base's scroll
 * view, bottom bar and back action. The base's viewDidLoad calls the overrides in order: the photo
 * view is laid out first, which decides isOnlySrcImage_, and setBottomView then reads that flag
 * for the box. Later layouts decide the flag again.
 */
#include "ExternalLib/ZPImagePIcker/PreviewPhotoShareViewController.h"

#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollArea>

PreviewPhotoShareViewController::PreviewPhotoShareViewController(const QImage& image, const QString& filePath,
                                                                 CallBack callBack)
    : filePath_(filePath), callBackFunc_(std::move(callBack)) {
    srcImage_ = image;
}

void PreviewPhotoShareViewController::viewDidLoad() {
    PreviewPhotosViewController::viewDidLoad();
    setTitle(QStringLiteral("拍照分享"));
}

void PreviewPhotoShareViewController::addSelectImageView() {
    auto* view = new ImageView(pages_);
    view->setObjectName(QStringLiteral("photoView"));
    view->setImage(srcImage_);
    photoView_ = view;
    // Runs before the bottom bar exists, which is why layoutPages tests bottomBar_. The call is
    // needed here to settle isOnlySrcImage_ before setBottomView.
    layoutPages();
}

void PreviewPhotoShareViewController::layoutPages() {
    const int w = pageWidth();
    const int h = std::max(0, height() - kBottomHeight);
    scrollView_->setGeometry(0, 0, w, h);
    pages_->resize(w, h);
    const QSize photo = srcImage_.size();
    auto* view = static_cast<ImageView*>(photoView_);
    const bool fitted = isOnlySrcImage_;
    // Larger in either direction counts as not fitting. An 800 x 400 photo on a page 400 wide and
    // 552 high gets shown = 400 / 800 * 400 = 200 and y = (552 - 200) / 2 = 176.
    if (photo.height() > h || photo.width() > w) {
        destImage_ = fitImage2Size(srcImage_, QSizeF(w, h));
        // The photo across the full width, centred vertically, undistorted.
        const int shown = int(double(w) / photo.width() * photo.height());
        view->setContentMode(ImageView::ContentMode::ScaleToFill);
        view->setGeometry(0, (h - shown) / 2, w, shown);
        isOnlySrcImage_ = false;
    } else {
        view->setContentMode(ImageView::ContentMode::AspectFit);
        view->setGeometry(0, 0, w, h);
        isOnlySrcImage_ = true;
    }
    if (bottomBar_) {
        bottomBar_->setGeometry(0, height() - 49, w, kBottomHeight);
        btnOK_->setGeometry(w - 80, 10, 70, 28);
        // The box starts as the page decides; it is decided again only when the page size changes the answer.
        if (isOnlySrcImage_ != fitted || isOnlySrcImage_) {
            // Reached when the photo fits or has just stopped fitting; while it stays too large,
            // the user's own choice survives a resize.
            isOldBtn_->setChecked(isOnlySrcImage_);
        }
    }
}

void PreviewPhotoShareViewController::addTitleButton() {
    setHidesBackButton(true);
    auto* backButton = new QPushButton();
    backButton->setObjectName(QStringLiteral("btnBack"));
    backButton->setFixedSize(24, 44);
    backButton->setFlat(true);
    backButton->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("icon_back_n")))));
    backButton->setStyleSheet(QStringLiteral("color:#0073E4;border:none;"));
    connect(backButton, &QPushButton::clicked, this, [this] { back(); });
    setLeftBarItem(backButton);
}

void PreviewPhotoShareViewController::setBottomView() {
    makeBottomBar(height() - 49);
    // The title uses the file's size when there is a file, else the size of a quality-100 JPEG
    // made in memory; if that fails it shows 0K. 2,500,000 bytes >> 10 gives 2441K.
    qint64 bytes = 0;
    const QFileInfo file(filePath_);
    if (!filePath_.isEmpty() && file.isFile()) {
        bytes = file.size();
    } else {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (srcImage_.save(&buffer, "JPEG", 100)) {
            bytes = jpeg.size();
        }
    }
    isOldBtn_->setText(QStringLiteral("原图(%1K)").arg(quint64(bytes) >> 10));
    isOldBtn_->setChecked(isOnlySrcImage_);
    // The base's action toggles; this screen's rule replaces it.
    disconnect(isOldBtn_, &QPushButton::clicked, nullptr, nullptr);
    connect(isOldBtn_, &QPushButton::clicked, this, [this] {
        // Qt has already toggled the box when clicked arrives; flipping it back lets
        // onSendOldShare see the state before the click.
        isOldBtn_->setChecked(!isOldBtn_->isChecked());
        onSendOldShare();
    });
    btnOK_->setText(QStringLiteral("发送"));
    connect(btnOK_, &QPushButton::clicked, this, [this] { doneOKShare(); });
}

void PreviewPhotoShareViewController::onSendOldShare() {
    isOldBtn_->setChecked(isOnlySrcImage_ ? true : !isOldBtn_->isChecked());
}

void PreviewPhotoShareViewController::doneOKShare() {
    // The preview goes away after the first "发送": a second tap during its dismissal sends nothing more.
    if (sent_) {
        return;
    }
    sent_ = true;
    if (callBackFunc_) {
        callBackFunc_(true, this);
    }
}
