#pragma once

#include "viewController/Chat/ChatBaseCellTableViewCell.h"

class ActivityIndicatorView;
class ImageView;
class QLabel;

// A voice clip from the partner (and the agent's own from history or another
// client): a bubble as long as the clip, the loudspeaker that steps with each
// played second, the length, the unheard dot and the download spinner. A tap
// downloads the clip when it is missing, decodes it once into a WAV file,
// plays it and sends the read receipt.
class ChatRecverVoiceCell : public ChatBaseCellTableViewCell {
    Q_OBJECT
public:
    ChatRecverVoiceCell();

    void configWithModel(const MessageDB& message, bool showTimeLine, bool editModel) override;
    void handleTap();

    QWidget* realContentView() const { return block_; }
    QLabel* durationLabel() const { return durationLabel_; }
    ImageView* playImageView() const { return playImageView_; }
    QLabel* unreadImageView() const { return unreadImageView_; }
    ActivityIndicatorView* downloadingIndicatorView() const { return downloadingIndicatorView_; }
    // The loudspeaker frame shown, 0..2 for icon_horn01..03.
    int playFrame() const { return playFrame_; }

    // Plays the row's downloaded clip: decodes it first when it is not yet a WAV
    // file (marking it heard and sending the receipt), else plays or stops it.
    // False when the clip could not be decoded.
    static bool playClip(store::ObjectId messageRow);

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
