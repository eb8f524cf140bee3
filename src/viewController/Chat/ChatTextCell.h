#pragma once

#include "viewController/Chat/ChatBaseCellTableViewCell.h"

class AnimatedImageView;
class ActivityIndicatorView;
class DocumentLabel;
class FaceHelper;
class QPushButton;

// The send-state controls of sent rows: nothing when sent (0), a spinner while
// sending (1), a resend button when failed (2), in a 25-point gutter.
struct ChatSendStateControls {
    ActivityIndicatorView* indicatorView = nullptr;
    QPushButton* resendBtn = nullptr;

    void create(QWidget* parent, std::function<void()> resend);
    // Places the shown control at the rectangle; other states leave both as they were.
    void apply(int state, const QRect& frame);
};

// A text message: the text with its faces in a bubble, or a big animated face
// without one, and an optional tip line under it.
class ChatTextCell : public ChatBaseCellTableViewCell {
    Q_OBJECT
public:
    ChatTextCell(const QString& reuseIdentifier, bool sent, const FaceHelper& faces,
                 ChatCellPresenters presenters);

    void configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) override;
    bool canCopy() const override { return true; }

    QWidget* realContentView() const { return block_; }
    DocumentLabel* textView() const { return textView_; }
    QWidget* tipsView() const { return tipsView_; }
    AnimatedImageView* gifView() const { return gifView_; }
    const ChatSendStateControls& sendState() const { return controls_; }

    // Sent rows: sends the failed message again.
    void resend();

private:
    void configTipsView(int timeLine, int nameRoom);
    void configContentView(int timeLine, int nameRoom);

    bool sent_;
    const FaceHelper& faces_;
    QWidget* block_;
    DocumentLabel* textView_;
    QWidget* tipsView_;
    QLabel* tipsIcon_;
    DocumentLabel* tipsText_;
    AnimatedImageView* gifView_ = nullptr;
    ChatSendStateControls controls_;
};

class ChatRecverTextCell : public ChatTextCell {
    Q_OBJECT
public:
    ChatRecverTextCell(const FaceHelper& faces, ChatCellPresenters presenters)
        : ChatTextCell(QStringLiteral("ChatRecverTextCell"), false, faces, std::move(presenters)) {}
};

class ChatSenderTextCell : public ChatTextCell {
    Q_OBJECT
public:
    ChatSenderTextCell(const FaceHelper& faces, ChatCellPresenters presenters)
        : ChatTextCell(QStringLiteral("ChatSenderTextCell"), true, faces, std::move(presenters)) {}
};
