/*
 * Shows the agent's profile in a table and passes edits on to an OwnProfile presenter. A text edit
 * runs from the label through the shared input dialog and its refusal check to the presenter, and
 * the label moves only when the presenter signals the change. A picture from the album or the
 * camera meets in didPickImage, which crops and shows it, then hands it over with the previous one
 * so that a refusal can restore it. Callbacks hold guarded pointers because the screen may close
 * before they run.
 */
#include "viewController/settings/PrivateInfoController.h"

#include "DBModel/UserStore.h"
#include "ExternalLib/ZPImagePIcker/CameraPickerController.h"
#include "ExternalLib/ZPImagePIcker/ZPImagePickerController.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWActionSheet.h"
#include "UI_Extensions/UIImageQWCategory.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/NSString_Extensions.h"
#include "platform/log/Log.h"
#include "platform/media/Camera.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/settings/OwnProfile.h"
#include "view/PresenterNotices.h"
#include "viewController/settings/ScreenOpener.h"
#include "viewController/settings/StaticTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

constexpr int kAvatarRowHeight = 80;

} // namespace

// The session is moved into the presenter, while logic is kept as a reference and must outlive
// this screen.
PrivateInfoController::PrivateInfoController(std::shared_ptr<Session> session, LogicManager& logic)
    : profile_(new OwnProfile(std::move(session))), logic_(logic) {
    setTitle(QStringLiteral("个人资料"));
    setHidesBottomBarWhenPushed(true);
    imgHead = new ImageView(this);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    labelNick = new QLabel(this);
    labelNick->setObjectName(QStringLiteral("labelNick"));
    labelSign = new QLabel(this);
    labelSign->setObjectName(QStringLiteral("labelSign"));
    labelRealName = new QLabel(this);
    labelRealName->setObjectName(QStringLiteral("labelRealName"));
    for (QWidget* w : {static_cast<QWidget*>(imgHead), static_cast<QWidget*>(labelNick),
                       static_cast<QWidget*>(labelSign), static_cast<QWidget*>(labelRealName)}) {
        // The outlets stay hidden until makeCell moves each one into its row.
        w->hide();
    }
    showPresenterNotices(*profile_, this);
    // These signals are how an edited text reaches its label; setNick and setSign leave the labels
    // alone.
    connect(profile_.get(), &OwnProfile::nickChanged, labelNick, &QLabel::setText);
    connect(profile_.get(), &OwnProfile::signChanged, labelSign, &QLabel::setText);
    connect(profile_.get(), &OwnProfile::avatarRefused, imgHead, &ImageView::setImage);
}

PrivateInfoController::~PrivateInfoController() = default;

// The empty check comes first, so blank input gets its own message. Exactly 20 units pass and 21
// are refused; an emoji that takes two UTF-16 units counts twice, so eleven of them (22) are too
// long.
QString PrivateInfoController::nickRefusal(const QString& text) {
    if (NSString_Extensions::isEmptyString(text)) {
        return QStringLiteral("无效昵称");
    }
    return text.size() > kMaxNickLength ? QStringLiteral("昵称字数不能超过20字") : QString();
}

// Follows the same order as nickRefusal: 50 units pass, 51 are refused.
QString PrivateInfoController::signRefusal(const QString& text) {
    if (NSString_Extensions::isEmptyString(text)) {
        return QStringLiteral("无效签名");
    }
    return text.size() > kMaxSignLength ? QStringLiteral("签名字数不能超过50字") : QString();
}

// Trims the longer side equally at both ends: a 400 x 300 picture gives side 300, cut from x = 50,
// y = 0. With an odd difference the integer division leaves the extra pixel at the right or
// bottom.
QImage PrivateInfoController::squareCrop(const QImage& image) {
    const int side = std::min(image.width(), image.height());
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

void PrivateInfoController::viewDidLoad() {
    tableView()->setBackgroundColor(Theme::kBackground);
    imgHead->setFixedSize(kAvatarSize, kAvatarSize);
    imgHead->setContentMode(ImageView::ContentMode::AspectFill);
    UIViewExpand::showCircle(imgHead);
    // Both the user record and its fields are optional; whichever is absent ends up as an empty
    // string.
    const std::optional<UserDB> me = profile_->me();
    UIImageViewLoading::setHeadImgWithStr(imgHead, me ? me->headImg.value_or(QString()) : QString());
    labelSign->setText(me ? me->sign.value_or(QString()) : QString());
    labelNick->setText(me ? me->nick.value_or(QString()) : QString());
    labelRealName->setText(QString());
    for (QLabel* label : {labelNick, labelSign, labelRealName}) {
        label->setFont(Theme::font(14));
        // QLabel otherwise detects rich text by itself, and a nickname containing tags would be
        // rendered as markup.
        label->setTextFormat(Qt::PlainText);
        // A long text shows its beginning; the row's edge cuts the rest.
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Ignored keeps the text's length out of the layout, so a 50-character signature cannot
        // force the row wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    tableView()->reloadData();
}

int PrivateInfoController::heightForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    return indexPath.section == 0 ? kAvatarRowHeight
                                  : QWBaseTableController::heightForRowAtIndexPath(table, indexPath);
}

TableViewCell* PrivateInfoController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    return StaticTable::cell(table, indexPath,
                             [&](const QString& identifier) { return makeCell(identifier, indexPath); });
}

TableViewCell* PrivateInfoController::makeCell(const QString& identifier, const IndexPath& indexPath) {
    // The order here must match the label choice below and the row numbers in
    // didSelectRowAtIndexPath.
    const QString texts[] = {QStringLiteral("昵称"), QStringLiteral("签名"), QStringLiteral("实名认证")};
    QWidget* value = imgHead;
    QString text = QStringLiteral("头像");
    if (indexPath.section == 1) {
        text = texts[indexPath.row];
        value = indexPath.row == 0 ? labelNick : indexPath.row == 1 ? labelSign : labelRealName;
    }
    auto* cell = StaticTable::textCell(identifier, text);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(100, 0, 40, 0);
    // The stretch pushes the fixed-size avatar to the right. Text labels get a stretch factor of 1
    // instead and fill the width between the margins.
    if (value == imgHead) {
        layout->addStretch();
    }
    value->setParent(cell);
    // Needed after setParent, which hides the widget.
    value->show();
    layout->addWidget(value, value == imgHead ? 0 : 1);
    return cell;
}

void PrivateInfoController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    table->deselectRowAtIndexPath(indexPath);
    if (indexPath.section == 0) {
        // The sheet may be answered after this screen has closed, so both choices check this
        // pointer.
        QPointer<PrivateInfoController> self(this);
        QWActionSheet::showActionSheetWithStyle(
            0, QString(), QStringLiteral("取消"), {}, QStringLiteral("拍照"),
            [self] {
                if (self) {
                    self->getPictre(false);
                }
            },
            QStringLiteral("从手机相册里选择"),
            [self] {
                if (self) {
                    self->getPictre(true);
                }
            });
        return;
    }
    // Rows 0 and 1 return from inside the switch, so only the real-name row reaches the code
    // below.
    switch (indexPath.row) {
    case 0:
        editText(true);
        return;
    case 1:
        editText(false);
        return;
    }
    // The address is found in two steps: the facade names the page, then getPluginUrl turns that
    // into the address to open. A missing result in either step becomes an empty string.
    const QString page = logic_.getRealNameIdentifyUrl().value_or(QString());
    ScreenOpener::openWeb(this, logic_.getPluginUrl(page).value_or(QString()));
}

// One routine serves both texts; the flag selects the label, the title, the check and the setter,
// and these must stay in step.
void PrivateInfoController::editText(bool nick) {
    QLabel* label = nick ? labelNick : labelSign;
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    // The dialog is a shared instance, so its field is set to the current value before each use.
    dialog->inputText->setPlainText(label->text());
    QPointer<PrivateInfoController> self(this);
    dialog->showInputWithTitle(
        nick ? QStringLiteral("请输入昵称") : QStringLiteral("请输入签名"), QStringLiteral("保存"),
        label->text(),
        [self, nick, dialog] {
            const QString text = dialog->inputText->toPlainText();
            if (!self) {
                return;
            }
            if (nick) {
                self->setNick(text);
            } else {
                self->setSign(text);
            }
        },
        [nick](const QString& text, bool* accept) {
            // A non-empty refusal serves as both the toast and the veto. For a valid text, accept
            // is left as the dialog passed it.
            const QString refusal = nick ? nickRefusal(text) : signRefusal(text);
            if (!refusal.isEmpty()) {
                CDQWProgressHUD::showAutoDissmissHUDByText(refusal);
                *accept = false;
            }
        },
        {});
}

void PrivateInfoController::setNick(const QString& nick) {
    profile_->setNick(nick);
}

void PrivateInfoController::setSign(const QString& sign) {
    profile_->setSign(sign);
}

void PrivateInfoController::getPictre(bool album) {
    Log::info(album ? QStringLiteral("从照片选择") : QStringLiteral("相机照片"));
    QPointer<PrivateInfoController> self(this);
    if (album) {
        ZPImagePickerController::present(this, 1, QStringLiteral("确定"),
                                         [self](const QList<ZPImagePickerInfo>& info, bool cancelled) {
                                             // A cancelled or empty selection leaves the avatar as
                                             // it is; otherwise only the first picture is used.
                                             if (self && !cancelled && !info.isEmpty()) {
                                                 self->didPickImage(info.first().originalImage);
                                             }
                                         });
        return;
    }
    if (!Camera::shared().isAvailable()) {
        return; // no camera: the item does nothing
    }
    auto* camera = new CameraPickerController();
    // The callbacks are stored in the camera screen itself, so they refer to it through a guarded
    // pointer that turns null once it is deleted.
    QPointer<CameraPickerController> screen(camera);
    camera->onCancel = [screen] {
        if (screen) {
            screen->dismissViewControllerAnimated(true);
        }
    };
    // The two pointers are checked separately, so the camera screen is dismissed even when the
    // profile screen has gone and the photo has no taker.
    camera->onPicked = [self, screen](const QImage& photo) {
        if (screen) {
            screen->dismissViewControllerAnimated(true);
        }
        if (self) {
            self->didPickImage(photo);
        }
    };
    presentViewController(camera, true);
}

void PrivateInfoController::didPickImage(const QImage& image) {
    // Without a session the avatar could not be uploaded, so the picture is dropped before
    // anything on screen changes.
    if (image.isNull() || !profile_->hasSession()) {
        return;
    }
    Log::info(QStringLiteral("选取用户头像"));
    // Cropping comes first so that photographImage receives a square; the size passed to it is 60
    // * 2.0 = 120.
    const QImage avatar = UIImageQWCategory::photographImage(squareCrop(image), kAvatarSize * 2.0);
    // Shown at once; when the upload or the server refuses it, the picture that was there comes back.
    const QImage before = imgHead->image();
    // The old image has to be read before this line, or a refusal would bring back the new
    // picture.
    imgHead->setImage(avatar);
    profile_->setAvatar(avatar, before);
}
