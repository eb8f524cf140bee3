/*
 * Runs the chat's input bar: a toolbar with a growing text field, and three panels (faces, more,
 * quick replies) that take turns under it. InputBarState works out modes and top edges; this class
 * applies them to the widgets and reports each new top edge through block_. Focus in the text
 * field stands for the keyboard, so focus events drive mode changes just as the buttons do. Typed
 * text, faces and quick replies meet in the text field, and sendText() turns them into one message
 * for ChatActions.
 */
#include "view/InputBar.h"

#include "DBModel/UserDB.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/FaceHelper.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Theme.h"
#include "presenter/chat/ChatActions.h"
#include "presenter/chat/CustomerRemark.h"
#include "view/FaceTextView.h"
#include "view/PresenterNotices.h"
#include "view/face/CDQWFaceView.h"
#include "view/inputMoreView.h"
#include "view/inputShortReplyView.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

// The toolbar as drawn for a 320-point-wide screen; the text field widens and
// the send and more buttons keep their distance from the right edge.
constexpr int kButtonSide = 30;
constexpr int kButtonTop = 7;
constexpr int kShortX = 4;
constexpr int kEmojiX = 38;
constexpr int kTextX = 72;
constexpr int kTextTop = 7;
// The field ends at 72 + 202 = 274, two short of the send button.
constexpr int kTextWidth = 202;
// The more and send buttons overlap (282-312 and 276-316), so only one of them may be visible at a
// time. resetBTN(), sendText() and insertShortReply() each switch both together.
constexpr int kMoreX = 282;
constexpr int kSendX = 276;
constexpr int kSendWidth = 40;
constexpr int kDesignWidth = 320;
constexpr float kFaceSize = 15;
// How long restInputText() waits before it tells the owner that the reset is complete.
constexpr int kResetAnimationMs = 250;

const QColor kToolbarBackground{0xF4, 0xF4, 0xF6};

QPushButton* makeToolbarButton(QWidget* parent, const QString& name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // The text field keeps its focus (the keyboard) while a button is tapped.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setIconSize(QSize(kButtonSide, kButtonSide));
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    return button;
}

} // namespace

// Builds the widgets first and lays them out last. The bar starts at the screen's width with one
// line of text, its panels hidden and keyboard monitoring on.
InputBar::InputBar(std::shared_ptr<Session> session, LogicManager& logic, const FaceHelper& faces,
                   AppShell* shell, FullScreenInputView* inputDialog, ChatActions* actions, QWidget* parent)
    : QWidget(parent), logic_(logic), faces_(faces), shell_(shell), inputDialog_(inputDialog),
      actions_(actions) {
    setObjectName(QStringLiteral("InputBar"));
    const int screenWidth = UIViewExpand::screenWidth();

    toolbar = new QWidget(this);
    toolbar->setAutoFillBackground(true);
    QPalette pal = toolbar->palette();
    pal.setColor(QPalette::Window, kToolbarBackground);
    toolbar->setPalette(pal);

    btnShort = makeToolbarButton(toolbar, QStringLiteral("btnShort"));
    btnEmoji = makeToolbarButton(toolbar, QStringLiteral("btnEmoji"));
    btnMore = makeToolbarButton(toolbar, QStringLiteral("btnMore"));
    btnSend = new QPushButton(QStringLiteral("发送"), toolbar);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setFocusPolicy(Qt::NoFocus);
    btnSend->setFont(Theme::font(14));
    btnSend->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:4px;background:#4A6CB9;"
                                          "color:white;}QPushButton:pressed{background:#3A5699;}"));
    connect(btnShort, &QPushButton::clicked, this, [this] { tapShort(); });
    connect(btnEmoji, &QPushButton::clicked, this, [this] { tapEmoji(); });
    connect(btnMore, &QPushButton::clicked, this, [this] { tapMore(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { tapSend(); });

    textInput = new FaceTextView(toolbar);
    textInput->setObjectName(QStringLiteral("textInput"));
    textInput->setFont(Theme::font(15));
    textInput->setAcceptRichText(false);
    textInput->setStyleSheet(
        QStringLiteral("QTextEdit{border:1px solid #B3B3B3;border-radius:5px;background:white;}"));
    textInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a scroll bar the viewport keeps its width, so fittedTextHeight() measures the same
    // line wrapping the agent sees.
    textInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The margin is part of the document's size and so counts in fittedTextHeight().
    textInput->document()->setDocumentMargin(3);
    // The filter is how the bar learns of focus changes and of the Return key.
    textInput->installEventFilter(this);
    // Focus counts as the keyboard coming up, so the field takes it only from the agent's click, never
    // from Qt passing focus on when another screen's field is hidden or the window is activated.
    textInput->setFocusPolicy(Qt::ClickFocus);
    // Only the agent's own typing grows the field: a draft put in by the owner does not move the bar.
    connect(textInput, &QTextEdit::textChanged, this, [this] {
        // rewriting_ marks changes made by the bar itself, which do their own layout afterwards.
        if (!rewriting_ && textInput->hasFocus()) {
            textViewDidChange();
        }
    });

    // The panels wait hidden below the toolbar and panel area.
    faceView = new CDQWFaceView(session, faces_, this);
    faceView->setDelegate(this);
    moreView = new inputMoreView(this);
    moreView->setDelegate(this);
    shortReplyView = new inputShortReplyView(session, this);
    shortReplyView->setDelegate(this);
    for (QWidget* panel : std::initializer_list<QWidget*>{faceView, moreView, shortReplyView}) {
        panel->setGeometry(0, static_cast<int>(InputBarState::kPanelRestY), screenWidth,
                           static_cast<int>(InputBarState::kPanelHeight));
        panel->hide();
    }

    // The remark's save may be answered after the bar has gone: its presenter stays until then.
    remark_.reset(new CustomerRemark(session));
    showPresenterNotices(*remark_, this);
    connect(remark_.get(), &CustomerRemark::remarkReady, this, &InputBar::doEditCustomerRemark);

    resize(screenWidth, static_cast<int>(InputBarState::kToolbarHeight + InputBarState::kPanelHeight));
    // Reaches layoutBar(), which touches the toolbar, its buttons and all three panels, so this
    // must come after they are created and after the resize that gives the width.
    setTextHeight(InputBarState::kTextBaseHeight);
    // Gives the three buttons their first icons and hides the send button.
    resetBTN(false);
    alreadyAddKeyboardMonitor_ = true;
    observingKeyboard_ = true;
}

InputBar::~InputBar() {
    // The text field's focus change while it goes must not reach a half-destroyed bar.
    textInput->removeEventFilter(this);
    // Clearing the connection as well keeps a late textChanged from running the lambda on members
    // already destroyed.
    disconnect(textInput, nullptr, this, nullptr);
}

// ---- Geometry ----

float InputBar::getDiffHeight() const {
    // How far the field has grown beyond its one-line height; 0 at rest. Toolbar height, button
    // positions and panel positions are all derived from it.
    return static_cast<float>(textInput->height()) - InputBarState::kTextBaseHeight;
}

float InputBar::ownerHeight() const {
    // A bar without a parent is measured against the whole screen.
    return parentWidget() ? static_cast<float>(parentWidget()->height()) : screenHeight();
}

float InputBar::screenHeight() {
    return static_cast<float>(UIViewExpand::screenHeight());
}

// Every change of the field's height goes through here, so the growth held by state_ stays in step
// with the widget. The height is set first because getDiffHeight() reads it back from the field.
void InputBar::setTextHeight(float height) {
    UIViewExpand::setHeight(textInput, height);
    state_.setGrowth(getDiffHeight());
    layoutBar();
}

// Places everything from the current width, text height and panel positions, so it can be called
// again at any time. At a width of 375 extra is 55: the field becomes 257 wide and the more button
// moves to x 337. Buttons are lowered by the growth and so stay at the toolbar's bottom.
void InputBar::layoutBar() {
    const int w = width();
    const int extra = w - kDesignWidth;
    const int growth = qRound(getDiffHeight());
    const int toolbarHeight = static_cast<int>(InputBarState::kToolbarHeight) + growth;
    toolbar->setGeometry(0, 0, w, toolbarHeight);
    textInput->setGeometry(kTextX, kTextTop, kTextWidth + extra, textInput->height());
    btnShort->setGeometry(kShortX, kButtonTop + growth, kButtonSide, kButtonSide);
    btnEmoji->setGeometry(kEmojiX, kButtonTop + growth, kButtonSide, kButtonSide);
    btnMore->setGeometry(kMoreX + extra, kButtonTop + growth, kButtonSide, kButtonSide);
    btnSend->setGeometry(kSendX + extra, kButtonTop + growth, kSendWidth, kButtonSide);
    // Tall enough for the toolbar and the tallest panel showing under it.
    int panels = static_cast<int>(InputBarState::kPanelHeight);
    for (QWidget* panel : std::initializer_list<QWidget*>{faceView, moreView, shortReplyView}) {
        // Asks whether the panel is shown within the bar, which holds even while the bar itself is
        // not on screen yet. A child is clipped to its parent and gets no clicks outside it, so
        // the bar must reach the panel's bottom edge.
        if (panel->isVisibleTo(this)) {
            panels = qMax(panels, panel->y() + panel->height() - toolbarHeight);
        }
    }
    resize(w, toolbarHeight + panels);
}

float InputBar::fittedTextHeight() const {
    QTextDocument* doc = textInput->document();
    // The wrapping width has to be set before size() is read, as the height depends on it. The
    // result stays between the one-line and the maximum height; longer text scrolls inside the
    // field.
    doc->setTextWidth(textInput->viewport()->width());
    const float needed = static_cast<float>(doc->size().height() + 2 * textInput->frameWidth());
    return qBound(InputBarState::kTextBaseHeight, needed, InputBarState::kTextMaxHeight);
}

void InputBar::moveTopTo(float top) {
    UIViewExpand::setOrginY(this, top);
}

void InputBar::callBlock(float top) {
    if (block_) {
        block_(top);
    }
}

void InputBar::setButtonImage(QPushButton* button, const QString& image) {
    button->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(image))));
}

// ---- Keyboard ----

void InputBar::addKeyboardMonitor() {
    // The flag makes repeated calls harmless: monitoring is on or off, not counted.
    if (!alreadyAddKeyboardMonitor_) {
        alreadyAddKeyboardMonitor_ = true;
        observingKeyboard_ = true;
    }
}

void InputBar::removeKeyboardMonitor() {
    // Stops focus from changing the mode; a focused field still hides the panels through
    // textViewShouldBeginEditing().
    if (alreadyAddKeyboardMonitor_) {
        alreadyAddKeyboardMonitor_ = false;
        observingKeyboard_ = false;
    }
}

bool InputBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textInput) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Hides the panels and restores the icons first; the mode change then starts from a
            // plain toolbar.
            textViewShouldBeginEditing();
            if (observingKeyboard_) {
                // No real keyboard is measured: the height is the one UserDefaulManager gives.
                keyboardWillShow(true, UserDefaulManager::getKeyboardHeight());
            }
            break;
        case QEvent::FocusOut:
            if (observingKeyboard_) {
                keyboardWillShow(false, 0);
            }
            break;
        case QEvent::KeyPress: {
            // Return sends and is not inserted; pasted line breaks stay.
            const auto* key = static_cast<QKeyEvent*>(event);
            // Modifiers are not looked at, so Shift+Return sends too. The key is swallowed even
            // when the field is empty and sendText() does nothing.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Log::info(QStringLiteral("用户点击发送"));
                sendText();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InputBar::keyboardWillShow(bool up, float height) {
    // Focus is the keyboard here, even one of no height (a desktop's): the panels give way to it.
    const bool keyboard = state_.keyboardChanged(up, height);
    // With the mode already Keyboard and no change reported by state_, nothing is laid out again
    // and block_ is not called.
    if (keyboard || (up && state_.mode() != InputBarState::Keyboard)) {
        changeStatus(InputBarState::Keyboard, height);
    }
}

void InputBar::textViewShouldBeginEditing() {
    resetBTN(true);
}

// ---- Modes ----

QWidget* InputBar::viewWithStatuc(InputBarState::Mode mode) const {
    switch (mode) {
    case InputBarState::Faces:
        return faceView;
    case InputBarState::More:
        return moreView;
    case InputBarState::QuickReplies:
        return shortReplyView;
    default:
        return nullptr;
    }
}

// Switches between keyboard and panels. state_ decides the outcome (which panel leaves, where the
// top edge goes, or that the field should take focus instead) and the rest applies it: focus,
// icon, outgoing panel, incoming panel, layout, and the report to the owner last.
void InputBar::changeStatus(InputBarState::Mode mode, float keyHeight) {
    const InputBarState::Switch change = state_.changeStatus(mode, keyHeight, ownerHeight());
    if (change.focusText) {
        // Nothing more is done here: the FocusIn this causes comes back through eventFilter(),
        // which hides the panels and, while monitoring is on, asks for the Keyboard mode.
        textInput->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (mode != InputBarState::Keyboard) {
        // In an active window the FocusOut arrives during this call, so keyboardWillShow(false, 0)
        // runs nested in this switch, after state_ has handled the new mode.
        textInput->clearFocus();
    }
    const float panelY = InputBarState::panelY(getDiffHeight());
    QWidget* incoming = viewWithStatuc(mode);
    if (mode == InputBarState::More) {
        // The open panel's button shows the keyboard picture until resetBTN() puts its own back.
        setButtonImage(btnMore, QStringLiteral("inputBar_key"));
    } else if (mode == InputBarState::Faces) {
        setButtonImage(btnEmoji, QStringLiteral("inputBar_key"));
    } else if (mode == InputBarState::QuickReplies) {
        // This panel is sized to the owner and the text growth at every opening; an owner too low
        // for it gives height 0, not a negative one.
        UIViewExpand::setHeight(
            shortReplyView, qMax(0.0f, InputBarState::quickRepliesHeight(ownerHeight(), getDiffHeight())));
    }
    // The outgoing panel goes below the screen and hides; the incoming one
    // takes its place right under the toolbar.
    if (QWidget* outgoing = viewWithStatuc(change.outgoing)) {
        UIViewExpand::setOrginY(outgoing, screenHeight());
        outgoing->hide();
    }
    if (incoming) {
        UIViewExpand::setOrginY(incoming, panelY);
        incoming->show();
        incoming->raise();
    }
    // Comes after the panels are shown or hidden, as the bar's height counts the visible ones.
    layoutBar();
    callBlock(change.top);
}

// Puts the toolbar back to its plain look: own icons, more button instead of send. With hide true
// the panels go too, for when typing starts; the tap handlers pass false and leave the exchange of
// panels to changeStatus().
void InputBar::resetBTN(bool hide) {
    setButtonImage(btnEmoji, QStringLiteral("inputBar_emoji"));
    setButtonImage(btnShort, QStringLiteral("inputBar_short"));
    setButtonImage(btnMore, QStringLiteral("inputBar_more"));
    btnSend->hide();
    btnMore->show();
    if (hide) {
        shortReplyView->hide();
        faceView->hide();
        moreView->hide();
        layoutBar();
    }
}

void InputBar::tapEmoji() {
    Log::info(QStringLiteral("表情"));
    // The reset comes before changeStatus(), which sets the keyboard picture; the other way round
    // would wipe it.
    resetBTN(false);
    changeStatus(InputBarState::Faces, 0);
}

void InputBar::tapShort() {
    Log::info(QStringLiteral("快捷短语"));
    resetBTN(false);
    changeStatus(InputBarState::QuickReplies, 0);
}

void InputBar::tapMore() {
    Log::info(QStringLiteral("更多"));
    resetBTN(false);
    isHiddenViews();
    changeStatus(InputBarState::More, 0);
}

// Brings the bar back to one line of text with neither keyboard nor panel.
void InputBar::restState() {
    // Focus goes first, so that its FocusOut is handled before state_ is put to rest and cannot
    // change the mode afterwards.
    textInput->clearFocus();
    const float top = state_.restState(ownerHeight());
    setTextHeight(InputBarState::kTextBaseHeight);
    resetBTN(false);
    // The panels are put away only when an owner listens for the top edge.
    if (block_) {
        callBlock(top);
        for (QWidget* panel : std::initializer_list<QWidget*>{faceView, shortReplyView, moreView}) {
            UIViewExpand::setOrginY(panel, screenHeight());
            panel->hide();
        }
        layoutBar();
    }
}

// ---- Text ----

void InputBar::textViewDidChange() {
    // The new height must be in state_ before growthTopEdge() is asked, or the top edge would
    // belong to the previous text.
    setTextHeight(fittedTextHeight());
    const float top = state_.growthTopEdge(ownerHeight());
    moveTopTo(top);
    // Panel positions are relative to the bar, so they move down by as much as the toolbar grows.
    UIViewExpand::setOrginY(faceView, InputBarState::panelY(getDiffHeight()));
    UIViewExpand::setOrginY(moreView, InputBarState::panelY(getDiffHeight()));
    layoutBar();
    callBlock(top);
}

void InputBar::tapSend() {
    Log::info(QStringLiteral("用户点击发送"));
    sendText();
}

// Sends the whole field as one message and empties it. The send button, the Return key and the
// face panel all end up here.
void InputBar::sendText() {
    // Only a field without a single character is refused; spaces alone are sent.
    if (textInput->document()->isEmpty()) {
        return;
    }
    // Taken before the field is cleared. Face pictures become their codes here.
    const QString text = faces_.getSendStrWithEmotionAttStr(*textInput->document());
    Log::info(QStringLiteral("发送文字:%1").arg(text));
    sendToPartner(text);
    shortReplyView->clearHighlight();
    // Keeps textChanged from laying the bar out as if the agent had typed; restInputText() below
    // does the layout for an emptied field.
    rewriting_ = true;
    textInput->clear();
    rewriting_ = false;
    // The field is empty again: the more button comes back in the send button's place, which a
    // quick reply had shown. The panels and their icons stay as they are.
    btnSend->hide();
    btnMore->show();
    restInputText();
}

// Looked up at each send and not stored, so a change of partner takes effect with the next
// message. Null when the bar was made without actions.
const UserDB* InputBar::chatPartner() const {
    return actions_ ? &actions_->partner() : nullptr;
}

bool InputBar::sendToPartner(const QString& text) {
    const UserDB* partner = chatPartner();
    if (!partner) {
        Log::info(QStringLiteral("组聊未实现"));
        return false;
    }
    // actions_ needs no check here: chatPartner() returns a partner only when it is set.
    actions_->send(text);
    return true;
}

// Shrinks the field to one line after a send but keeps the mode, so an open face or quick reply
// panel stays open and moves up against the lower toolbar.
void InputBar::restInputText() {
    setTextHeight(InputBarState::kTextBaseHeight);
    const float top = state_.resetTopEdge(ownerHeight());
    if (state_.mode() == InputBarState::Faces) {
        UIViewExpand::setOrginY(faceView, InputBarState::kToolbarHeight);
    } else if (state_.mode() == InputBarState::QuickReplies) {
        UIViewExpand::setOrginY(shortReplyView, InputBarState::kToolbarHeight);
    }
    callBlock(top);
    UIViewExpand::setOrginY(moreView, InputBarState::kToolbarHeight);
    layoutBar();
    resetAnimation_.start(kResetAnimationMs, false, [this, top] {
        // top is captured by value: the owner gets the edge worked out at the reset, even if the
        // bar has moved since.
        if (animateCompleteBlock_) {
            animateCompleteBlock_(top);
        }
    });
}

// ---- Faces ----

void InputBar::selectedFaceWithSendCode(const QString& code) {
    Log::info(QStringLiteral("用户选择表情:%1").arg(code));
    const auto face = faces_.getSingleEmotionAttStr(code, kFaceSize);
    // A code without a picture leaves the text as it is.
    if (!face) {
        return;
    }
    // Appended at the end, wherever the cursor is.
    QTextCursor end(textInput->document());
    end.movePosition(QTextCursor::End);
    rewriting_ = true;
    end.insertFragment(*face);
    rewriting_ = false;
    // Called by hand, because rewriting_ held back the textChanged handler and the field usually
    // has no focus while the face panel is open.
    textViewDidChange();
    // The inserting cursor now stands behind the face, so the next typed character follows it.
    textInput->setTextCursor(end);
    textInput->ensureCursorVisible();
}

void InputBar::selectedGifFaceWithSendCode(const QString& code) {
    Log::info(QStringLiteral("用户选择特色表情:%1").arg(code));
    // Goes out at once as a message of its own; a draft in the field stays untouched.
    sendToPartner(code);
}

void InputBar::deleteFaceCode() {
    Log::info(QStringLiteral("用户从表情页删除一个字符"));
    QTextCursor cursor = textInput->textCursor();
    rewriting_ = true;
    // A face is a single image character, so one tap removes all of it. A selection is removed as
    // a whole, and at the start of the text nothing happens.
    cursor.deletePreviousChar();
    rewriting_ = false;
    textInput->setTextCursor(cursor);
    textViewDidChange();
}

void InputBar::sendFromFace() {
    Log::info(QStringLiteral("用户点击表情的发送"));
    sendText();
}

// ---- Quick replies ----

void InputBar::selectShortReply(const QString& text) {
    // After the panel's current event, as the panel may still be handling the tap.
    QPointer<InputBar> self(this);
    // The bar is held through a QPointer and the text by copy: if the bar is gone when the main
    // thread gets here, the reply is dropped.
    dispatch::runOnMain([self, text] {
        if (self) {
            self->insertShortReply(text);
        }
    });
}

// Appends the chosen phrase to the field without sending it, so the agent can still edit it, and
// offers the send button.
void InputBar::insertShortReply(const QString& text) {
    const auto reply = faces_.coverMsgToAttr(text, kFaceSize);
    QTextCursor end(textInput->document());
    end.movePosition(QTextCursor::End);
    rewriting_ = true;
    end.insertFragment(QTextDocumentFragment(reply.get()));
    rewriting_ = false;
    // Not textViewDidChange(), because the top edge is worked out below from kQuickRepliesTop and
    // not by growthTopEdge().
    setTextHeight(fittedTextHeight());
    btnSend->show();
    btnMore->hide();
    textInput->setTextCursor(end);
    textInput->ensureCursorVisible();
    // The panel stays where it is on the screen; the toolbar grows upward.
    const float growth = getDiffHeight();
    UIViewExpand::setOrginY(shortReplyView, InputBarState::panelY(growth));
    // With a growth of 20 the bar's top sits 20 above kQuickRepliesTop.
    const float top = InputBarState::kQuickRepliesTop - growth;
    moveTopTo(top);
    layoutBar();
    callBlock(top);
}
