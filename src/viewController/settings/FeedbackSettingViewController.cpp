/*
 * Collects a problem report and sends it through the sign-in's media service. Chosen pictures are
 * kept in two parallel lists, the images to send and the tiles that show them, and the tile row is
 * laid out again whenever they change. The add button takes the slot after the last tile.
 * Submitting shows a wait and disables the button; the answer then either closes the screen or
 * enables the button again. Callbacks that can outlive the screen hold it through a QPointer.
 */
#include "viewController/settings/FeedbackSettingViewController.h"

#include "ExternalLib/ZPImagePIcker/ZPImagePickerController.h"
#include "LogicManager/ChatMedia.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/NSString_Extensions.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int kTop = 15;
constexpr int kTileSize = 60;
constexpr int kSmallScreenHeight = 480;

} // namespace

FeedbackSettingViewController::FeedbackSettingViewController(std::shared_ptr<Session> session)
    : session_(std::move(session)) {
    setTitle(QStringLiteral("问题反馈"));
    setHidesBottomBarWhenPushed(true);
    feedbackContentView = new QPlainTextEdit(this);
    feedbackContentView->setObjectName(QStringLiteral("feedbackContentView"));
    // A child of the text box, not of the screen, so it lies over the text area and its geometry
    // is relative to that box.
    contentPlaceHolderLabel = new QLabel(QStringLiteral("请描述您遇到的问题或建议"), feedbackContentView);
    contentPlaceHolderLabel->setObjectName(QStringLiteral("contentPlaceHolderLabel"));
    contactTextField = new QLineEdit(this);
    contactTextField->setObjectName(QStringLiteral("contactTextField"));
    addBtn = new QPushButton(this);
    addBtn->setObjectName(QStringLiteral("addBtn"));
    submitBtn = new QPushButton(QStringLiteral("提交"), this);
    submitBtn->setObjectName(QStringLiteral("submitBtn"));
}

void FeedbackSettingViewController::viewDidLoad() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::kBackground);
    setPalette(pal);
    // Must be set before layout, since every y below the text box is derived from it.
    layTextHeight = UIViewExpand::screenHeight() == kSmallScreenHeight ? 100 : 165;
    feedbackContentView->setFont(Theme::font(15));
    contentPlaceHolderLabel->setFont(Theme::font(15));
    QPalette hint = contentPlaceHolderLabel->palette();
    hint.setColor(QPalette::WindowText, Theme::kDetailText);
    contentPlaceHolderLabel->setPalette(hint);
    // Clicks on the hint go to the text box beneath it, so the agent can start typing there.
    contentPlaceHolderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(feedbackContentView, &QPlainTextEdit::textChanged, this, [this] { updatePlaceholder(); });
    contactTextField->setPlaceholderText(QStringLiteral("联系方式（选填）"));
    contactTextField->setFont(Theme::font(15));
    addBtn->setText(QStringLiteral("+"));
    addBtn->setFont(Theme::font(28));
    addBtn->setStyleSheet(
        QStringLiteral("QPushButton{color:#999999;background:white;border:1px dashed #cccccc;}"));
    connect(addBtn, &QPushButton::clicked, this, [this] { addPic(); });
    submitBtn->setFont(Theme::font(17));
    submitBtn->setStyleSheet(QStringLiteral(
        "QPushButton{color:white;background:#5b82c5;border:none;}QPushButton:disabled{background:#dddddd;}"));
    ViewLayer::apply(submitBtn, {2, 0, {}, true});
    connect(submitBtn, &QPushButton::clicked, this, [this] { tapSubmit(); });
    // The screen filters its own events, so that a press on its empty background takes the focus
    // from both inputs.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->show();
    }
    // The loop above reaches direct children only, and this label is a child of the text box.
    // updatePlaceholder then hides it again if there is text.
    contentPlaceHolderLabel->show();
    updatePlaceholder();
}

// The slot after the last tile. With two pictures and a text height of 165, x is 7 + 2 * (60 + 7)
// = 141 and y is 15 + 165 + 10 + 44 + 15 = 249. The y does not depend on the number of pictures,
// so adding or removing one never moves the submit button.
QRect FeedbackSettingViewController::addBtnFrame() const {
    const int y = kTop + layTextHeight + 10 + 44 + 15;
    return {tileX(static_cast<int>(addedImageViewArray.size()), kTileSize), y, kTileSize, kTileSize};
}

void FeedbackSettingViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    feedbackContentView->setGeometry(kGap, kTop, w - 2 * kGap, layTextHeight);
    contentPlaceHolderLabel->setGeometry(6, 4, w - 2 * kGap - 12, 24);
    contactTextField->setGeometry(kGap, kTop + layTextHeight + 10, w - 2 * kGap, 44);
    layoutTiles();
    // QRect::bottom() is the last row inside the rectangle, y + height - 1: for a frame at y 249
    // that is 308, which puts the button at 338.
    submitBtn->setGeometry(15, addBtnFrame().bottom() + 30, w - 30, 44);
}

// Gives tile i slot i and the add button the slot after them. Needed after each change of the
// picture lists, so that a removed tile leaves no gap, and on each resize.
void FeedbackSettingViewController::layoutTiles() {
    const QRect frame = addBtnFrame();
    for (int i = 0; i < addedImageViewArray.size(); ++i) {
        addedImageViewArray[i]->setGeometry(tileX(i, frame.width()), frame.y(), frame.width(),
                                            frame.height());
    }
    addBtn->setGeometry(frame);
}

void FeedbackSettingViewController::updatePlaceholder() {
    contentPlaceHolderLabel->setVisible(feedbackContentView->toPlainText().isEmpty());
}

bool FeedbackSettingViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        hiddenKeyBoard();
    }
    return QWBaseController::eventFilter(watched, event);
}

void FeedbackSettingViewController::hiddenKeyBoard() {
    feedbackContentView->clearFocus();
    contactTextField->clearFocus();
}

void FeedbackSettingViewController::addPic() {
    // With all the places taken the button does nothing. Otherwise the picker is given the number
    // of places left as its limit.
    if (remainingPictures() == 0) {
        return;
    }
    QPointer<FeedbackSettingViewController> self(this);
    ZPImagePickerController::present(this, remainingPictures(), QStringLiteral("确定"),
                                     [self](const QList<ZPImagePickerInfo>& info, bool cancelled) {
                                         // The picker may answer after this screen has been
                                         // destroyed, hence the check before any use of it.
                                         if (!self || cancelled) {
                                             return;
                                         }
                                         QList<QImage> images;
                                         for (const ZPImagePickerInfo& picked : info) {
                                             images.append(picked.originalImage);
                                         }
                                         self->didPickImages(images);
                                     });
}

void FeedbackSettingViewController::didPickImages(const QList<QImage>& images) {
    for (const QImage& image : images) {
        // The limit is checked again for each image, whatever the caller passes: with three
        // pictures held and four arriving, the first two are added and the others dropped.
        if (remainingPictures() == 0) {
            break;
        }
        auto* tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("feedbackTile"));
        auto* picture = new ImageView(tile);
        picture->setContentMode(ImageView::ContentMode::AspectFill);
        picture->setImage(image);
        picture->setGeometry(0, 0, kTileSize, kTileSize);
        auto* badge = new QPushButton(tile);
        badge->setObjectName(QStringLiteral("deleteBadge"));
        badge->setIcon(QPixmap::fromImage(Bundle::imageNamed(QStringLiteral("iconsIOS__45"))));
        badge->setIconSize(QSize(kBadgeSize, kBadgeSize));
        badge->setFlat(true);
        badge->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
        // Top right corner of the tile: x is 60 - 18 = 42.
        badge->setGeometry(kTileSize - kBadgeSize, 0, kBadgeSize, kBadgeSize);
        QPointer<QWidget> weakTile(tile);
        connect(badge, &QPushButton::clicked, this, [this, weakTile] {
            if (weakTile) {
                addImageDeleteBtn(weakTile);
            }
        });
        // Both lists grow together, in the same order: index i in one is the picture shown by
        // index i in the other. Deleting relies on this.
        addedImageArray.append(image);
        addedImageViewArray.append(tile);
        tile->show();
    }
    layoutTiles();
}

void FeedbackSettingViewController::addImageDeleteBtn(QWidget* tile) {
    const qsizetype index = addedImageViewArray.indexOf(tile);
    // A tile that is no longer listed was already removed, for instance by a second click before
    // its deferred deletion, and is ignored.
    if (index < 0) {
        return;
    }
    addedImageViewArray.removeAt(index);
    addedImageArray.removeAt(index);
    tile->hide();
    // This runs inside the click signal of the badge, which is a child of the tile. Deleting the
    // tile at once would destroy the sender while it is still emitting, so deletion waits for the
    // event loop; hide() makes it vanish now.
    tile->deleteLater();
    layoutTiles();
}

void FeedbackSettingViewController::tapSubmit() {
    Log::info(QStringLiteral("提交反馈意见"));
    // Only the text is required; the contact and the pictures may be left empty.
    if (NSString_Extensions::isEmptyString(feedbackContentView->toPlainText())) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("请输入建议"));
        return;
    }
    submitting_ = CDQWProgressHUD::showHUDWithText(this, QStringLiteral("提交中"));
    // Disabled before the upload starts, so a second click cannot send the report twice while the
    // answer is pending.
    submitBtn->setEnabled(false);
    if (!session_) {
        return; // no sign-in to send it with
    }
    QPointer<FeedbackSettingViewController> self(this);
    session_->media().sendFeedBack(
        feedbackContentView->toPlainText(), contactTextField->text(), addedImageArray, [self](bool accepted) {
            // The agent is told the outcome even when the screen has gone; only the steps that
            // touch the screen depend on self.
            if (self) {
                self->submitting_.hideHUD();
            }
            if (!accepted) {
                CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("提交失败"));
                if (self) {
                    self->submitBtn->setEnabled(true);
                }
                return;
            }
            CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("提交成功"));
            // On success the button is not enabled again, because the screen is popped.
            if (self && self->navigationController()) {
                self->navigationController()->popViewControllerAnimated(true);
            }
        });
}
