/*
 * Declares one cell class for goods links in both directions and two thin subclasses that fix the
 * direction and the reuse identifier. Rows enter through configWithModel, and taps come back from
 * the base class through bubbleTapped.
 */
#pragma once

#include "viewController/Chat/ChatBaseCellTableViewCell.h"
#include "viewController/Chat/ChatTextCell.h"

class DocumentLabel;
class ImageView;
class QLabel;

// A goods link: the goods card (picture, title, price) once the card data has a
// title, the link text before. A tap opens the link in the browser.
class ChatQwLinkContentCell : public ChatBaseCellTableViewCell {
    Q_OBJECT
public:
    // The direction holds for the cell's whole life, because the sending controls are made only
    // here.
    ChatQwLinkContentCell(const QString& reuseIdentifier, bool sent, ChatCellPresenters presenters);

    void configWithModel(const ChatRow& row, bool showTimeLine, bool editModel) override;
    void handleTap();
    // Sent rows: sends the failed link again.
    void resend();

    QWidget* realContentView() const { return block_; }
    ImageView* linkContentImageView() const { return linkContentImageView_; }
    QLabel* linkNameLabel() const { return linkNameLabel_; }
    QLabel* qwPriceLabel() const { return qwPriceLabel_; }
    QLabel* qwPriceCountLabel() const { return qwPriceCountLabel_; }
    DocumentLabel* linkLabel() const { return linkLabel_; }
    const ChatSendStateControls& sendState() const { return controls_; }

protected:
    void bubbleTapped() override { handleTap(); }

private:
    // The argument is the offset in pixels that the time line takes, 40 or 0, not a flag.
    void configContent(int timeLine);

    bool sent_;
    // Parent of the views below, which Qt deletes along with it.
    QWidget* block_;
    ImageView* linkContentImageView_;
    QLabel* linkNameLabel_;
    QLabel* qwPriceLabel_;
    QLabel* qwPriceCountLabel_;
    DocumentLabel* linkLabel_;
    // Its widgets exist only in sent cells.
    ChatSendStateControls controls_;
};

// An identifier for each direction keeps received cells apart from sent ones, whose set of
// controls differs.
class ChatRecverQwLinkContentCell : public ChatQwLinkContentCell {
    Q_OBJECT
public:
    explicit ChatRecverQwLinkContentCell(ChatCellPresenters presenters)
        : ChatQwLinkContentCell(QStringLiteral("ChatRecverQwLinkContentCell"), false, std::move(presenters)) {
    }
};

class ChatSenderQwLinkContentCell : public ChatQwLinkContentCell {
    Q_OBJECT
public:
    explicit ChatSenderQwLinkContentCell(ChatCellPresenters presenters)
        : ChatQwLinkContentCell(QStringLiteral("ChatSenderQwLinkContentCell"), true, std::move(presenters)) {}
};
