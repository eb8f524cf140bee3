#pragma once

#include "viewController/Chat/ChatBaseCellTableViewCell.h"

class ActivityIndicatorView;
class ImageView;
class QLabel;

// A voice clip from the partner (and the agent's own from history or another
// client): a bubble as long as the clip, the loudspeaker that steps with each
// played second, the length, the unheard dot and the download spinner. A tap
// asks the chat's actions to play the clip (downloading it first when missing).
class ChatRecverVoiceCell : public ChatBaseCellTableViewCell {
    Q_OBJECT
public:
    explicit ChatRecverVoiceCell(ChatCellPresenters presenters);

    void configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) override;
    void handleTap();

    QWidget* realContentView() const { return block_; }
    QLabel* durationLabel() const { return durationLabel_; }
    ImageView* playImageView() const { return playImageView_; }
    QLabel* unreadImageView() const { return unreadImageView_; }
    ActivityIndicatorView* downloadingIndicatorView() const { return downloadingIndicatorView_; }
    // The loudspeaker frame shown, 0..2 for icon_horn01..03.
    int playFrame() const { return playFrame_; }

protected:
    void bubbleTapped() override { handleTap(); }

private:
    QWidget* block_;
    QLabel* durationLabel_;
    ImageView* playImageView_;
    QLabel* unreadImageView_;
    ActivityIndicatorView* downloadingIndicatorView_;
    int playFrame_ = 0;
};
