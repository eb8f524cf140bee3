#pragma once

#include "DBModel/MessageDB.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/DrawnOnce.h"
#include "platform/ui/TableViewCell.h"
#include "presenter/chat/ChatActions.h"
#include "presenter/chat/ChatConversation.h"
#include "presenter/chat/ChatRow.h"

#include <QImage>
#include <QList>
#include <QPointer>

class ImageView;
class QLabel;
class QPainter;
class QPushButton;
class QTextDocument;
class UserDB;

// The presenters a message row speaks to, handed to it when it is made: the chat's actions (the
// agent's sends, voice clips, downloads) and its conversation (its pictures, a huge text's whole).
// Either may be gone (a chat opened without a session, a screen being taken down): the row then
// does nothing.
struct ChatCellPresenters {
    QPointer<ChatActions> actions;
    QPointer<ChatConversation> conversation;
};

// A painted speech bubble: white on the partner's side, the brand blue on the agent's.
class ChatBubbleView : public QWidget {
    Q_OBJECT
public:
    explicit ChatBubbleView(QWidget* parent = nullptr);
    void setSentByMe(bool sent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& painter) const;

    bool sent_ = false;
    // The bubble as last drawn, for its size and side; dropped when the side changes.
    DrawnOnce drawn_;
};

// The base of every message row: the message, the head image, the bubble, the
// sender's name, the time pill, the edit-mode mark button, the copy menu of
// text rows and the tap on a partner's head. Rows compute their frames from the
// screen width and the row's measured sizes, and reconfigure everything at each
// configuration from the row value alone.
class ChatBaseCellTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    // A press held this long on the bubble opens the copy menu.
    static constexpr int kLongPressMs = 500;

    explicit ChatBaseCellTableViewCell(const QString& reuseIdentifier, ChatCellPresenters presenters = {},
                                       QWidget* parent = nullptr);

    // Stores the row and the edit flag and loads the head image; rows call it first.
    virtual void configWithModel(const ChatRow& row, bool showTimeLine, bool editModel);
    // The time line reads the date relative to today, so it is worded only when it shows.
    void showTimeLine(bool show, const QDateTime& date);

    ChatActions* actions() const { return presenters_.actions; }
    ChatConversation* conversation() const { return presenters_.conversation; }
    const MessageDB& baseModel() const { return row_.message; }
    const ChatRow& row() const { return row_; }
    bool sendByMe() const { return sendByMe_; }
    bool isShowingTime() const { return showTime_; }

    ImageView* headImage() const { return headImage_; }
    ChatBubbleView* bubbleImageView() const { return bubbleImageView_; }
    QWidget* timeLineView() const { return timeLineView_; }
    QLabel* timeLineLabel() const { return timeLineLabel_; }
    QLabel* nameLabel() const { return nameLabel_; }
    // The open copy menu, if any.
    QWidget* copyMenu() const { return copyMenu_; }

    // Opens the copy menu at the bubble (text rows only).
    void handleLongPress();
    // Copies the row's message text, face codes included.
    void copyContent(const ChatRow& row);
    virtual bool canCopy() const { return false; }

    // Places the edit-mode mark button (created on first need in edit mode), shown only in edit mode.
    void showMarkDeleteBtn(const QRect& frame);
    void setMarkToDeleteBtnImage();
    // Flips the message's mark, which lives on the row's message only.
    void markDeleteBtnClick();
    QPushButton* markToDeleteBtn() const { return markToDeleteBtn_; }
    // Pass the row's message on (transferAsked, deleteAsked, moreAsked); nothing in the chat takes them.
    void transfer();
    void deleteCell();
    void more();

    // The main screen's width in points.
    static double screenWidth();

signals:
    // The partner's head image was tapped: the chat screen opens his profile.
    void headTapped(const UserDB& user);
    // The row is about to cover the chat with its pictures: the input bar goes down first.
    void photosOpening();
    void transferAsked(const MessageDB& message);
    void deleteAsked(const MessageDB& message);
    void moreAsked(const MessageDB& message);

protected:
    // The bubble (or the row's picture) was tapped without a long press.
    virtual void bubbleTapped() {}
    // Ends a row's configuration once its content block is laid out for the time line: the block goes
    // into the row at the first configuration, the mark button stands left of it, centred on it, and
    // the time line shows or hides.
    void showContentBlock(QWidget* block, bool showTimeLine);
    // Shows the sender's nick at the frame when the message shows names; hides it otherwise.
    void configNameLabel(QWidget* block, const QRect& frame, bool alignRight);
    // Presses on these report taps (bubbleTapped) and long presses.
    void watchTaps(QWidget* widget);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Insets message text inside its bubble the way the list measured it (10 above, 6 left).
    static void insetMessageText(QTextDocument* text);

    bool isInit_ = false;
    bool editModelEnable_ = false;
    bool sendByMe_ = false;
    ChatRow row_;

private:
    const ChatCellPresenters presenters_;
    ImageView* headImage_;
    ChatBubbleView* bubbleImageView_;
    QWidget* timeLineView_ = nullptr;
    QLabel* timeLineLabel_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QPointer<QWidget> copyMenu_;
    QPushButton* markToDeleteBtn_ = nullptr;
    bool showTime_ = false;
    Timer longPress_;
    bool longPressFired_ = false;
};
