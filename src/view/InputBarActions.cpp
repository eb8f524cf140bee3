// The input bar's actions besides writing: pictures from the album and the
// camera, the customer remark, the invitation to evaluate, the customer's
// orders, the recommended goods and the transfer.
#include "view/InputBar.h"

#include "DBModel/UserDB.h"
#include "ExternalLib/ZPImagePIcker/CameraPickerController.h"
#include "ExternalLib/ZPImagePIcker/PreviewPhotoShareViewController.h"
#include "Facade/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/media/Camera.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "presenter/chat/ChatActions.h"
#include "presenter/chat/CustomerRemark.h"
#include "view/AppShell.h"
#include "view/PartnerScreen.h"
#include "view/inputMoreView.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Applied to width and height alike, so a reduced picture keeps its proportions and has about half
// the pixels (0.7 × 0.7 = 0.49).
constexpr double kReduction = 0.7;
// The pixels per point of the phone screen the pictures are rendered for: a
// full-screen picture is the screen's size in pixels, not in points.
constexpr int kScreenScale = 2;

// The picker is presented inside its navigation controller: that is what goes.
ViewController* flowOf(ZPImagePickerController* picker) {
    if (NavigationController* nav = picker->navigationController()) {
        return nav;
    }
    return picker;
}

// Null without a shell or when the shell has no top screen. Callers check for it before they
// create a picker or a page.
ViewController* topScreen(AppShell* shell) {
    return shell ? shell->getTopViewController() : nullptr;
}

// The dialog's check of an entered text: blank and overlong texts are refused with a toast.
FullScreenInputView::JudgeBlock judgeText(const QString& blank, const QString& tooLong) {
    // Both messages are captured by value because the block outlives this call. It only ever
    // writes false, so the caller has to set the flag to true before asking. The length is
    // QString's count of UTF-16 units: exactly 200 passes and 201 is refused, and a character
    // outside the basic plane counts as two.
    return [blank, tooLong](const QString& text, bool* accept) {
        if (NSString_Extensions::isEmptyString(text)) {
            CDQWProgressHUD::showAutoDissmissHUDByText(blank);
            *accept = false;
        } else if (text.size() > InputBar::kMaxRemarkLength) {
            CDQWProgressHUD::showAutoDissmissHUDByText(tooLong);
            *accept = false;
        }
    };
}

} // namespace

// ---- More panel ----

void InputBar::isHiddenViews() {
    // Without a partner mate is false, so the remark and invitation items stay visible. Both
    // states are set on each call, so calling this again for another kind of partner brings the
    // items back.
    const UserDB* partner = chatPartner();
    const bool mate = partner && partner->isMate();
    moreView->commentView->setHidden(mate);
    moreView->visitView->setHidden(mate);
    // Orders and goods are reached through the chat screen's plugins only.
    moreView->orderView->setHidden(true);
    moreView->goodsView->setHidden(true);
}

// ---- Pictures ----

void InputBar::tapPic() {
    Log::info(QStringLiteral("用户选择图片"));
    ViewController* top = topScreen(shell_);
    if (!top) {
        return;
    }
    auto* picker = new ZPImagePickerController();
    picker->setDelegate(this);
    picker->setAllowsMultipleSelection(true);
    picker->setLimitsMaximumNumberOfSelection(true);
    picker->setMaximumNumberOfSelection(kMaxPictures);
    // The point sizes are cut to whole numbers before the multiplication: a width of 360.5 becomes
    // 360 and then 720 pixels.
    picker->setFullScreenSize(QSize(int(UIViewExpand::screenWidth()), int(UIViewExpand::screenHeight())) *
                              kScreenScale);
    top->presentViewController(new NavigationController(picker), true);
}

// The optional holds a value, an empty text, which a caller can tell apart from nullopt. The
// number of photos plays no part.
std::optional<QString> InputBar::descriptionForNumberOfPhotos(ZPImagePickerController*, int) {
    return QString();
}

void InputBar::imagePickerControllerDidCancel(ZPImagePickerController* picker) {
    flowOf(picker)->dismissViewControllerAnimated(true);
}

void InputBar::imagePickerControllerDidFinishPickingMedia(ZPImagePickerController* picker,
                                                          const QList<ZPImagePickerInfo>& info) {
    QPointer<InputBar> self(this);
    // The pictures are sent from the completion of the dismissal. By then the bar may have been
    // destroyed, hence the guarded pointer, and the list is captured by value because the
    // delegate's argument is only a reference.
    flowOf(picker)->dismissViewControllerAnimated(true, [self, info] {
        if (!self) {
            return;
        }
        Log::info(QStringLiteral("选择 %1 张照片").arg(info.size()));
        for (const ZPImagePickerInfo& record : info) {
            // The record is passed along with its picture because it carries the choice of
            // original size. Its address is good for this call only.
            self->sendImage(record.originalImage, &record);
        }
    });
}

// With scaling asked for, a 1000 × 750 picture becomes 700 × 525. A null image has no size to
// reduce and is returned as it is.
QImage InputBar::scaleImage(const QImage& image, bool scale) {
    if (!scale || image.isNull()) {
        return image;
    }
    const QSize reduced(std::max(1, qRound(image.width() * kReduction)),
                        std::max(1, qRound(image.height() * kReduction)));
    return image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void InputBar::sendImage(const QImage& image, const ZPImagePickerInfo* info) {
    // Despite its name, a true scale flag in the record means that the picture keeps its original
    // size. Without a record the picture is reduced.
    const bool original = info && info->scale;
    const QImage picture = original ? image : scaleImage(image, true);
    // This check also protects the use of actions_ below: chatPartner() returns nullptr when the
    // actions are gone.
    const UserDB* partner = chatPartner();
    if (!partner) {
        Log::info(QStringLiteral("组聊未实现"));
        return;
    }
    actions_->sendPicture(picture);
}

void InputBar::tapCamera() {
    Log::info(QStringLiteral("用户选择相机"));
    ViewController* top = topScreen(shell_);
    if (!Camera::shared().isAvailable() || !top) {
        return;
    }
    auto* camera = new CameraPickerController();
    QPointer<InputBar> self(this);
    // The callbacks are stored in the camera screen itself, so they hold it through a guarded
    // pointer and do nothing once it has been destroyed.
    QPointer<CameraPickerController> screen(camera);
    camera->onCancel = [screen] {
        if (screen) {
            screen->dismissViewControllerAnimated(true);
        }
    };
    camera->onPicked = [self, screen](const QImage& photo) {
        if (!screen) {
            return;
        }
        screen->dismissViewControllerAnimated(true, [self, photo] {
            // The preview comes on the next turn, once the camera screen has gone.
            dispatch::runOnMain([self, photo] {
                if (self) {
                    self->dealCameraImage(photo);
                }
            });
        });
    };
    top->presentViewController(camera, true);
}

void InputBar::dealCameraImage(const QImage& photo) {
    // Looked up afresh, since the camera screen that was on top while the photo was taken has been
    // dismissed by now.
    ViewController* top = topScreen(shell_);
    if (!top) {
        return;
    }
    // A new name in the user's folder: nothing is written there, so the preview sizes the photo's JPEG.
    const QString path = logic_.getGuidJpgFilePath();
    QPointer<InputBar> self(this);
    auto* preview = new PreviewPhotoShareViewController(
        photo, path, [self](bool send, PreviewPhotoShareViewController* shown) {
            if (send && self) {
                Log::info(QStringLiteral("用户处理完成照片"));
                // With the original-size button checked, a record is built just to carry scale =
                // true into sendImage. Otherwise a null record selects the reduced picture.
                if (shown->isOldBtn()->isChecked()) {
                    ZPImagePickerInfo original;
                    original.originalImage = shown->srcImage();
                    original.scale = true;
                    self->sendImage(shown->srcImage(), &original);
                } else {
                    self->sendImage(shown->srcImage(), nullptr);
                }
            }
            // Runs for sending and cancelling alike, even when the bar is gone, and comes last
            // because the picture is read from the preview before that.
            shown->dismissViewControllerAnimated(true);
        });
    top->presentViewController(preview, true);
}

// ---- Customer remark ----

void InputBar::tapComment() {
    Log::info(QStringLiteral("客户备注"));
    const UserDB* partner = chatPartner();
    if (!partner) {
        Log::info(QStringLiteral("组聊未实现"));
        return;
    }
    restState();
    // Switched off before the remark is loaded. The dialog's confirm and cancel blocks in
    // doEditCustomerRemark both switch it on again, and any new way of closing the dialog must do
    // so too.
    observingKeyboard_ = false;
    // The remark comes back through doEditCustomerRemark.
    remark_->load(*partner);
}

void InputBar::doEditCustomerRemark(const QString& remark) {
    FullScreenInputView* dialog = inputDialog_;
    if (!dialog) {
        return;
    }
    QPointer<InputBar> self(this);
    dialog->showInputWithTitle(
        QStringLiteral("备注"), QStringLiteral("确认"), remark,
        [self, dialog] {
            if (!self) {
                return;
            }
            self->observingKeyboard_ = true;
            // The text is copied out of the dialog now, so the save on the later turn does not
            // depend on what the field holds by then.
            const QString text = dialog->inputText->toPlainText();
            dispatch::runOnMain([self, text] {
                if (self) {
                    self->PostRemartToSer(text);
                }
            });
        },
        judgeText(QStringLiteral("无效备注"), QStringLiteral("备注数不能超过200字")),
        [self] {
            if (self) {
                self->observingKeyboard_ = true;
                if (const UserDB* partner = self->chatPartner()) {
                    // Cancelling also drops what the presenter holds unsaved for this partner,
                    // besides following the keyboard again.
                    self->remark_->discardUnsaved(*partner);
                }
            }
        });
}

void InputBar::PostRemartToSer(const QString& remark) {
    // Asked for again because this runs on a later turn than the confirmation, when the chat's
    // actions may no longer exist.
    const UserDB* partner = chatPartner();
    if (!partner) {
        return;
    }
    remark_->save(*partner, remark);
}

// ---- Invitation to evaluate ----

void InputBar::tapVisit() {
    Log::info(QStringLiteral("邀评"));
    // The network and the dialog are checked before anything changes, so an early return leaves
    // the open panel and the keyboard following as they were.
    if (!logic_.canConnectNet()) {
        CDQWProgressHUD::showAutoDissmissHUDByText(QStringLiteral("请检查网络"));
        return;
    }
    FullScreenInputView* dialog = inputDialog_;
    if (!dialog) {
        return;
    }
    restState();
    observingKeyboard_ = false;
    QPointer<InputBar> self(this);
    dialog->showInputWithTitle(
        QStringLiteral("邀评语"), QStringLiteral("确认"), UserDefaulManager::getLastVisitMessage(),
        [self, dialog] {
            if (!self) {
                return;
            }
            self->observingKeyboard_ = true;
            const QString text = dialog->inputText->toPlainText();
            Log::info(QStringLiteral("邀评语:%1").arg(text));
            // Stored on confirmation, before the sending is attempted, so the next invitation
            // starts from this wording even if no partner is found.
            UserDefaulManager::updateLastVisitMessage(text);
            dispatch::runOnMain([self, text] {
                if (self) {
                    self->visitUser(text);
                }
            });
        },
        judgeText(QStringLiteral("邀评语无效"), QStringLiteral("邀评字数不可超过200")),
        [self] {
            if (self) {
                self->observingKeyboard_ = true;
            }
        });
}

void InputBar::visitUser(const QString& text) {
    // The partner is only checked for, not passed on: the actions send to their own partner.
    const UserDB* partner = chatPartner();
    if (!partner) {
        Log::info(QStringLiteral("组聊未实现"));
        return;
    }
    actions_->sendVisit(text);
}

// ---- Orders, goods, transfer ----

void InputBar::openPartnerScreen(const QString& identifier, const QString& title) {
    ViewController* top = topScreen(shell_);
    NavigationController* nav = top ? top->navigationController() : nullptr;
    // Checked before the screen is created, so none is built that could not be pushed.
    if (!nav) {
        return;
    }
    ViewController* screen = Storyboard::instantiate(QStringLiteral("Main"), identifier);
    const UserDB* partner = chatPartner();
    // The cast yields null both for a screen that takes no partner and for a null screen, so it
    // can come before the null check below. The partner is set before the push, so the screen has
    // it when it is shown.
    if (auto* partnerScreen = dynamic_cast<PartnerScreen*>(screen); partnerScreen && partner) {
        partnerScreen->setPartner(*partner);
    }
    if (!screen) {
        screen = new QWBaseController();
        screen->setTitle(title);
    }
    nav->pushViewController(screen, true);
}

void InputBar::tapOrder() {
    Log::info(QStringLiteral("订单"));
    openPartnerScreen(QStringLiteral("UserOrderListVC"), QStringLiteral("订单"));
}

void InputBar::tapGoods() {
    Log::info(QStringLiteral("推荐商品"));
    openPartnerScreen(QStringLiteral("RecommendationGoods"), QStringLiteral("推荐商品"));
}

void InputBar::tapTranslate() {
    Log::info(QStringLiteral("转接"));
    emit transferTapped();
}
