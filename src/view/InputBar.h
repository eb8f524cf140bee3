#pragma once

#include "platform/dispatch/Timer.h"
#include "view/InputBarState.h"
#include "view/face/CDQWFaceViewDelegate.h"
#include "view/inputMoreDelegate.h"
#include "view/shortReplyDelegate.h"

#include <QWidget>

#include <functional>

class CDQWFaceView;
class ChatInputHost;
class QPushButton;
class QTextEdit;
class inputMoreView;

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
                 public shortReplyDelegate {
    Q_OBJECT
public:
    using MoveBlock = std::function<void(float top)>;

    explicit InputBar(QWidget* parent = nullptr);
    ~InputBar() override;

    // ---- For the owner ----

    // The chat screen whose partner every send goes to (not owned).
    void setChatVC(ChatInputHost* chatVC) { chatVC_ = chatVC; }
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
    QWidget* shortReplyView = nullptr;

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

    InputBarState state_;
    bool alreadyAddKeyboardMonitor_ = false;
    // Set while the bar itself rewrites the text: no growth step for it.
    bool rewriting_ = false;
    ChatInputHost* chatVC_ = nullptr;
    MoveBlock block_;
    MoveBlock animateCompleteBlock_;
    Timer resetAnimation_;
};
