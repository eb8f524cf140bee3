#pragma once

#include "platform/ui/TableView.h"
#include "presenter/conversations/ConversationRow.h"

#include <optional>

class ChatListCellDelegate;
class FaceTextLabel;
class ImageView;
class QLabel;
class QwHeadImageView;

// The row of the conversation list: the partner's avatar (grey while offline),
// presence and mark icons, nickname, unread count, date, and a one-line
// summary of the last message or of the draft with its send state. Its swipe
// buttons tick or star the customer and hide the conversation: the row hands
// them to its delegate, which has them done.
// It shows a row value (ConversationRow), reads nothing from the store and
// writes nothing: the list hands it a new value when the conversation, its
// partner (presence, name, avatar) or the last message changes.
class ChatListTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("ChatListTableViewCell");
    static constexpr int kRowHeight = 70;

    explicit ChatListTableViewCell(QWidget* parent = nullptr);

    // Who acts on the swipe buttons (not owned); without one they do nothing.
    void setDelegate(ChatListCellDelegate* delegate) { delegate_ = delegate; }

    // Fills the row; with canEdit it also offers the swipe buttons.
    void config(const ConversationRow& row, bool canEdit);
    // The summary and its send state.
    void configDesc(const ConversationRow& row);

    void setContactOnlineState(qint64 state);
    void setContactMarkState(qint64 mark);
    void setContactDescFlag(qint64 flag);
    void setContactType(qint64 type);
    void setUnreadCount(qint64 count);

    qint64 contactOnlineState() const { return contactOnlineState_; }
    qint64 contactMarkState() const { return contactMarkState_; }
    qint64 contactDescFlag() const { return contactDescFlag_; }
    qint64 contactType() const { return contactType_; }
    qint64 unreadCount() const { return unreadCount_; }
    const std::optional<ConversationRow>& model() const { return model_; }

    // The swipe buttons for the current mark, left to right; none without editing.
    QList<TableRowAction> rightButtons() const;
    void addDraw();
    void addStar();
    void deleteAction();

    // ---- The row's rules, without a window ----

    // The unread label's text: "" below 1, "99+" above 99.
    static QString unreadText(qint64 count);
    // The titles of the swipe buttons for a mark.
    static QStringList buttonTitles(qint64 mark);
    // Leading offsets of the name and of the summary.
    int nameLeading() const { return nameLabelMargins_; }
    int descLeading() const { return descLabelMargins_; }

    // Outlets.
    QwHeadImageView* headImage;
    QLabel* mesTipCountLabel;
    ImageView* onlineStatusImage;
    QLabel* nameLabel;
    ImageView* markImage;
    ImageView* sendingImage;
    ImageView* failedImage;
    QLabel* draftLabel;
    FaceTextLabel* descLabel;
    QLabel* dateLabel;

protected:
    void layoutSubviews() override;

private:
    ChatListCellDelegate* delegate_ = nullptr;
    std::optional<ConversationRow> model_;
    bool canEdit_ = false;
    qint64 contactOnlineState_ = 7;
    qint64 contactMarkState_ = 0;
    qint64 contactDescFlag_ = 0;
    qint64 contactType_ = 0;
    qint64 unreadCount_ = 0;
    int nameLabelMargins_ = 68;
    int descLabelMargins_ = 68;
};
