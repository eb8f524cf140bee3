#pragma once

#include "DBModel/MessageDB.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/TableViewCell.h"

#include <QImage>
#include <QList>
#include <QPointer>

class ImageView;
class QLabel;
class QPushButton;
class QTextDocument;
class UserDB;

namespace store {
class Context;
}

// One entry of a chat's picture list: the picture (in memory, or by address
// while it is not downloaded) and the message it belongs to.
struct ChatCellPic {
    QImage image;
    QString url;
    qint64 mid = 0;                 // the message's server number
    store::ObjectId messageRow = 0; // the message's row in the store
};

// What message rows ask of the chat screen.
class ChatCellDelegate {
public:
    virtual ~ChatCellDelegate() = default;
    // The conversation's pictures, oldest first.
    virtual QList<ChatCellPic> chatPicArray() = 0;
    // The partner's head image in a row was tapped.
    virtual void tapInfoView(const UserDB& user) = 0;
    // Closes the input bar's keyboard and panels.
    virtual void resetInputBar() = 0;
    // Whether a sent link row may ask for its card data now: once per message
    // while the screen is open, so a reload neither repeats a request nor retries a failure.
    virtual bool shouldRequestLinkInfo(store::ObjectId messageRow) = 0;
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
    bool sent_ = false;
};

// The base of every message row: the message, the head image, the bubble, the
// sender's name, the time pill, the copy menu of text rows and the tap on a
// partner's head. Rows compute their frames from the screen width and the
// message's stored sizes, and reconfigure everything at each configuration.
class ChatBaseCellTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    // A press held this long on the bubble opens the copy menu.
    static constexpr int kLongPressMs = 500;

    explicit ChatBaseCellTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    // Stores the message and the edit flag and loads the head image; rows call it first.
    virtual void configWithModel(const MessageDB& message, bool showTimeLine, bool editModel);
    void showTimeLine(bool show, const QString& time);

    void setDelegate(ChatCellDelegate* delegate) { delegate_ = delegate; }
    ChatCellDelegate* delegate() const { return delegate_; }
    const MessageDB& baseModel() const { return baseModel_; }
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
    // Copies the message text, face codes included.
    void copyContent();
    virtual bool canCopy() const { return false; }

    // The main screen's width in points.
    static double screenWidth();
    // The agent's store's main context; rows read the message's relations there.
    static const store::Context* context();

protected:
    // The bubble (or the row's picture) was tapped without a long press.
    virtual void bubbleTapped() {}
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
    MessageDB baseModel_;

private:
    ChatCellDelegate* delegate_ = nullptr;
    ImageView* headImage_;
    ChatBubbleView* bubbleImageView_;
    QWidget* timeLineView_ = nullptr;
    QLabel* timeLineLabel_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QPointer<QWidget> copyMenu_;
    bool showTime_ = false;
    Timer longPress_;
    bool longPressFired_ = false;
};
