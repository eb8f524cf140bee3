#include "viewController/Chat/ChatPhotoBrowser.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/log/Log.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

ChatPhotoBrowser::ChatPhotoBrowser(QList<ChatCellPic> photos, int startIndex)
    : photos_(std::move(photos)), current_(startIndex) {
    setObjectName(QStringLiteral("ChatPhotoBrowser"));
}

void ChatPhotoBrowser::viewDidLoad() {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    photoView_ = new ImageView(this);
    photoView_->setObjectName(QStringLiteral("photoView"));
    photoView_->setContentMode(ImageView::ContentMode::AspectFit);
    photoView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indexLabel_ = new QLabel(this);
    indexLabel_->setObjectName(QStringLiteral("photoIndex"));
    indexLabel_->setAlignment(Qt::AlignCenter);
    indexLabel_->setStyleSheet(QStringLiteral("color:white;"));
    const QString buttonStyle = QStringLiteral(
        "color:white;background:rgba(255,255,255,40);border:none;border-radius:5px;padding:4px 10px;");
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setStyleSheet(buttonStyle);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { dismissViewControllerAnimated(true); });
    saveButton_ = new QPushButton(QStringLiteral("保存"), this);
    saveButton_->setStyleSheet(buttonStyle);
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveTapped(); });
    layoutViews();
    showPhotoAtIndex(current_);
}

void ChatPhotoBrowser::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

void ChatPhotoBrowser::layoutViews() {
    if (!photoView_) {
        return;
    }
    photoView_->setGeometry(0, 50, width(), height() - 100);
    indexLabel_->setGeometry(0, 12, width(), 24);
    cancelButton_->setGeometry(10, 10, 60, 28);
    saveButton_->setGeometry(width() - 70, height() - 40, 60, 28);
}

void ChatPhotoBrowser::showPhotoAtIndex(int index) {
    if (photos_.isEmpty()) {
        current_ = 0;
        indexLabel_->setText(QString());
        photoView_->setImage(QImage());
        return;
    }
    current_ = std::clamp(index, 0, int(photos_.size()) - 1);
    const ChatCellPic& pic = photos_[current_];
    if (!pic.image.isNull()) {
        photoView_->setImage(pic.image);
    } else {
        photoView_->setImageWithURL(QUrl(pic.url), Bundle::imageNamed(QStringLiteral("chatPic_icon0")));
    }
    indexLabel_->setText(QStringLiteral("%1/%2").arg(current_ + 1).arg(photos_.size()));
}

void ChatPhotoBrowser::saveTapped() {
    auto* sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(), {QStringLiteral("保存")});
    sheet->setObjectName(QStringLiteral("photoSaveSheet"));
    QPointer<ChatPhotoBrowser> self(this);
    sheet->setClickHandler([self, sheet](int index) {
        if (self && index == sheet->firstOtherButtonIndex()) {
            self->savePhoto();
        }
    });
    sheet->show();
}

bool ChatPhotoBrowser::savePhoto() {
    if (photos_.isEmpty()) {
        return false;
    }
    const QImage image = photoView_->image();
    CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("保存中..."));
    const bool saved = !PhotoLibrary().saveToCameraRoll(image).isEmpty();
    CDQWProgressHUD::showAutoDissmissHUDByText(saved ? QStringLiteral("保存成功")
                                                     : QStringLiteral("保存失败"));
    return saved;
}

void ChatPhotoBrowser::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        showPhotoAtIndex(current_ - 1);
        break;
    case Qt::Key_Right:
        showPhotoAtIndex(current_ + 1);
        break;
    case Qt::Key_Escape:
        dismissViewControllerAnimated(true);
        break;
    default:
        ViewController::keyPressEvent(event);
    }
}

void ChatPhotoBrowser::mouseReleaseEvent(QMouseEvent* event) {
    showPhotoAtIndex(event->position().x() < width() / 2.0 ? current_ - 1 : current_ + 1);
}
