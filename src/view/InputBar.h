#pragma once

#include "ExternalLib/ZPImagePIcker/ZPImagePickerController.h"
#include "platform/dispatch/Timer.h"
#include "presenter/Presenter.h"
#include "view/InputBarState.h"
#include "view/face/CDQWFaceViewDelegate.h"
#include "view/inputMoreDelegate.h"
#include "view/shortReplyDelegate.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppShell;
class CDQWFaceView;
class ChatActions;
class CustomerRemark;
class FaceHelper;
class FullScreenInputView;
class LogicManager;
class QPushButton;
class QTextEdit;
class inputMoreView;
class inputShortReplyView;
class Session;
class UserDB;

// The strip at the bottom of the chat screen through which the agent writes
// to the partner: a text field that grows with its text (faces shown as
// pictures), the faces, quick-replies and more buttons, and the send button
// that takes turns with the more button. Under the toolbar it slides up the
// face keyboard, the more panel or the quick-reply panel in place of the
// keyboard.
//
// The bar does not move itself when an input comes or goes: it computes its
// new top edge and hands it to the owner's move callback (setBlock), which
// places it. A desktop has no soft keyboard: the text field taking focus
// counts as the keyboard coming up, with the keyboard height of the settings.
class InputBar : public QWidget,
                 public CDQWFaceViewDelegate,
                 public inputMoreDelegate,
                 public shortReplyDelegate,
                 public ZPImagePickerControllerDelegate {
    Q_OBJECT
public:
    using MoveBlock = std::function<void(float top)>;

    // The session the face keyboard records used faces in (null: none is recorded); the facade and
    // the face table its actions and text use; the shell whose top screen its pickers and pages open
    // over (none: they do not open); the dialog that asks for the remark and the invitation; the
    // chat's actions, which send what the agent writes to their partner (none: nothing is sent).
    InputBar(std::shared_ptr<Session> session, LogicManager& logic, const FaceHelper& faces, AppShell* shell,
             FullScreenInputView* inputDialog, ChatActions* actions, QWidget* parent = nullptr);
    ~InputBar() override;

    // ---- For the owner ----

    // Called with the bar's new top edge in the owner's view after every move.
    void setBlock(MoveBlock block) { block_ = std::move(block); }
    // Called with the top edge when the text reset after a send has finished.
    void setAnimateCompleteBlock(MoveBlock block) { animateCompleteBlock_ = std::move(block); }
    // Follow, or stop following, the keyboard (the text field's focus).
    void addKeyboardMonitor();
    void removeKeyboardMonitor();
    bool alreadyAddKeyboardMonitor() const { return alreadyAddKeyboardMonitor_; }
    // Puts the keyboard and every panel away; the text stays.
    void restState();

    // The message being written; the owner restores a draft into it.
    QTextEdit* textInput = nullptr;
    QWidget* toolbar = nullptr;
    QPushButton* btnEmoji = nullptr;
    QPushButton* btnShort = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnMore = nullptr;
    CDQWFaceView* faceView = nullptr;
    inputMoreView* moreView = nullptr;
    inputShortReplyView* shortReplyView = nullptr;

    InputBarState::Mode currentInputMode() const { return state_.mode(); }
    float keyBoardHeight() const { return state_.keyboardHeight(); }
    // How much taller than its base the text field is, and the toolbar's height.
    float getDiffHeight() const;
    float getToolBarHeight() const { return InputBarState::kToolbarHeight + getDiffHeight(); }

    // ---- Toolbar buttons ----

    void tapEmoji();
    void tapShort();
    void tapMore();
    void tapSend();

    // ---- Face keyboard ----

    void selectedFaceWithSendCode(const QString& code) override;
    void selectedGifFaceWithSendCode(const QString& code) override;
    void deleteFaceCode() override;
    void sendFromFace() override;

    // ---- Quick-reply panel ----

    // Appends the phrase (faces as their codes) after the current event and shows the send button.
    void selectShortReply(const QString& text) override;

    // ---- More panel ----

    void tapPic() override;
    void tapCamera() override;
    void tapComment() override;
    void tapVisit() override;
    void tapOrder() override;
    void tapGoods() override;
    void tapTranslate() override;
    // Hides the more panel's items that do not apply to the partner.
    void isHiddenViews();

    // ---- Album picker ----

    void imagePickerControllerDidFinishPickingMedia(ZPImagePickerController* picker,
                                                    const QList<ZPImagePickerInfo>& info) override;
    void imagePickerControllerDidCancel(ZPImagePickerController* picker) override;
    std::optional<QString> descriptionForNumberOfPhotos(ZPImagePickerController* picker, int photos) override;

    // The picture reduced to 0.7 of its width and height when asked, else unchanged.
    static QImage scaleImage(const QImage& image, bool scale);
    // The most pictures picked at once from the album.
    static constexpr int kMaxPictures = 5;
    static constexpr int kMaxRemarkLength = 200;

signals:
    // The more panel's transfer was tapped: the chat screen opens its picker.
    void transferTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changeStatus(InputBarState::Mode mode, float keyHeight);
    QWidget* viewWithStatuc(InputBarState::Mode mode) const;
    void resetBTN(bool hide);
    void restInputText();
    void keyboardWillShow(bool up, float height);
    void textViewShouldBeginEditing();
    void textViewDidChange();
    void insertShortReply(const QString& text);
    // Sends the text field's message and empties it; nothing for an empty field.
    void sendText();
    // The partner of the chat's actions; nullptr without them.
    const UserDB* chatPartner() const;
    // Sends the text to the partner as the agent's own message; false without a partner.
    bool sendToPartner(const QString& text);
    // The text field's height for its text, between its base and largest heights.
    float fittedTextHeight() const;
    void setTextHeight(float height);
    // Places the toolbar's views for the text field's height, and sizes the bar
    // to hold the toolbar and the tallest panel under it.
    void layoutBar();
    void moveTopTo(float top);
    void callBlock(float top);
    float ownerHeight() const;
    static float screenHeight();
    void setButtonImage(QPushButton* button, const QString& image);

    // The actions behind the more panel.
    // Sends one picture to the partner: at original size when the record asks for it, else reduced.
    void sendImage(const QImage& image, const ZPImagePickerInfo* info);
    void dealCameraImage(const QImage& photo);
    void doEditCustomerRemark(const QString& remark);
    void PostRemartToSer(const QString& remark);
    void visitUser(const QString& text);
    // The screen under the identifier handed the partner, or an empty titled one, pushed on the top screen.
    void openPartnerScreen(const QString& identifier, const QString& title);

    LogicManager& logic_;
    const FaceHelper& faces_;
    AppShell* const shell_;
    const QPointer<FullScreenInputView> inputDialog_;
    InputBarState state_;
    bool alreadyAddKeyboardMonitor_ = false;
    // Whether the bar follows the keyboard now: off while a dialog of its own is open.
    bool observingKeyboard_ = false;
    // Set while the bar itself rewrites the text: no growth step for it.
    bool rewriting_ = false;
    // Whose partner every send and every action goes to; not owned.
    const QPointer<ChatActions> actions_;
    // Reads and saves the partner's remark; deletes itself once released.
    HeldPresenter<CustomerRemark> remark_;
    MoveBlock block_;
    MoveBlock animateCompleteBlock_;
    Timer resetAnimation_;
};
