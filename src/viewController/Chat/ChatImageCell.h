#pragma once

#include "viewController/Chat/ChatBaseCellTableViewCell.h"

class ActivityIndicatorView;
class AppShell;
class ImageView;
class QLabel;
class QPushButton;

// A picture message. A tap on a present picture opens the photo browser over
// the conversation's pictures; a tap on a missing one downloads it.
class ChatImageCell : public ChatBaseCellTableViewCell {
    Q_OBJECT
public:
    // The browser opens over the shell's top screen; with no shell it does not open.
    ChatImageCell(const QString& reuseIdentifier, bool sent, AppShell* shell, ChatCellPresenters presenters);

    void configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) override;
    void imageTouched();
    // Opens the photo browser at this row's picture.
    void openPicBrower();

    QWidget* realContentView() const { return block_; }
    ImageView* contentImageView() const { return contentImageView_; }

protected:
    void bubbleTapped() override { imageTouched(); }
    virtual void configContent(int timeLine) = 0;

    QWidget* block_;
    ImageView* contentImageView_;

private:
    AppShell* const shell_;
};

class ChatSenderImageCell : public ChatImageCell {
    Q_OBJECT
public:
    ChatSenderImageCell(AppShell* shell, ChatCellPresenters presenters);
    void reSend();
    void showImageMaskView(bool show);

    QWidget* imageMaskView() const { return imageMaskView_; }
    QLabel* sendingPercentageLabel() const { return sendingPercentageLabel_; }
    QPushButton* resendBtn() const { return resendBtn_; }

protected:
    void configContent(int timeLine) override;

private:
    QWidget* imageMaskView_ = nullptr;
    ActivityIndicatorView* sendingIndicatorView_ = nullptr;
    QLabel* sendingPercentageLabel_ = nullptr;
    QPushButton* resendBtn_;
};

class ChatRecverImageCell : public ChatImageCell {
    Q_OBJECT
public:
    ChatRecverImageCell(AppShell* shell, ChatCellPresenters presenters);
    void hideDownloadIndicator(bool hide);
    void hideClickToDownloadLabel(bool hide);

    QLabel* clickToDownloadLabel() const { return clickToDownloadLabel_; }
    ActivityIndicatorView* downloadingIndicator() const { return downloadingIndicator_; }

protected:
    void configContent(int timeLine) override;

private:
    QLabel* clickToDownloadLabel_ = nullptr;
    ActivityIndicatorView* downloadingIndicator_ = nullptr;
};
