/*
 * Shows one conversation as a row and passes its swipe buttons on to a delegate. The constructor
 * builds the child views once; config then stores a copy of the row value and hands its parts to
 * the setters, which keep the state, switch icons on or off and choose the left offsets of name
 * and summary. Layout reads those offsets, so the setters that change them lay the row out again.
 * The swipe buttons are derived from the current mark, and a tap goes back out with the stored row
 * and that mark; nothing here changes the conversation itself.
 */
#include "cell/ChatListTableViewCell.h"

#include "Facade/LogicManager.h"
#include "UI_Extensions/QwHeadImageView.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/NSDate_Extensions.h"
#include "Utility/UIColor_Extensions.h"
#include "cell/ChatListCellDelegate.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/FaceTextLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace {

// Without a picture the view starts empty and gets its image from a setter later.
ImageView* iconView(QWidget* parent, const QString& picture = QString()) {
    auto* view = new ImageView(parent);
    view->setContentMode(ImageView::ContentMode::AspectFit);
    if (!picture.isEmpty()) {
        view->setImage(Bundle::imageNamed(picture));
    }
    return view;
}

// Where the summary's first line has its baseline, below the label's top.
qreal firstBaseline(const FaceTextLabel& label) {
    QTextDocument* document = label.document();
    const QTextBlock block = document->firstBlock();
    // Asking for the block's place lays it out.
    const QRectF box = document->documentLayout()->blockBoundingRect(block);
    // With no line laid out there is nothing to measure, so the font's own ascent stands in.
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) {
        return QFontMetricsF(label.font()).ascent();
    }
    const QTextLine line = layout->lineAt(0);
    // Adds up the steps from the label's top to the baseline: the viewport inside the label, the
    // block in the document, the line in the block, the ascent in the line. A tall face in the
    // first line raises the ascent, which a font metric alone would miss.
    return label.viewport()->y() + box.top() + line.y() + line.ascent();
}

// The same for a one-line label whose text stands at its top, as the label draws it: the line is laid
// out with the label's font (its ascent is that of whichever font draws its characters), a whole pixel
// of leading above it.
qreal firstBaseline(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const qreal leading = std::ceil(std::max<qreal>(0, QFontMetricsF(label.font()).leading()));
    return label.contentsRect().top() + leading + (line.isValid() ? line.ascent() : 0);
}

} // namespace

ChatListTableViewCell::ChatListTableViewCell(QWidget* parent) : TableViewCell(kReuseIdentifier, parent) {
    resize(width(), kRowHeight);
    headImage = new QwHeadImageView(this);
    headImage->setObjectName(QStringLiteral("headImage"));
    // 25 is half the avatar's side of 50 in layoutSubviews; change the two together.
    UIViewExpand::showCornerRadius(headImage, 25);
    onlineStatusImage = iconView(this);
    onlineStatusImage->setObjectName(QStringLiteral("onlineStatusImage"));
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setFont(Theme::font(16));
    // Shows a nickname containing markup as typed, instead of letting the label detect rich text.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setStyleSheet(QStringLiteral("color:#333333;"));
    markImage = iconView(this);
    markImage->setObjectName(QStringLiteral("markImage"));
    sendingImage = iconView(this, QStringLiteral("msg_sending"));
    sendingImage->setObjectName(QStringLiteral("sendingImage"));
    failedImage = iconView(this, QStringLiteral("msg_failed"));
    failedImage->setObjectName(QStringLiteral("failedImage"));
    draftLabel = new QLabel(QStringLiteral("[草稿]"), this);
    draftLabel->setObjectName(QStringLiteral("draftLabel"));
    draftLabel->setFont(Theme::font(13));
    draftLabel->setStyleSheet(QStringLiteral("color:#da4f59;"));
    // Placed by its text's baseline (layoutSubviews).
    draftLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    descLabel = new FaceTextLabel(this);
    descLabel->setObjectName(QStringLiteral("descLabel"));
    descLabel->setLineWrapMode(QTextEdit::NoWrap);
    // The summary is a text widget that would otherwise take mouse events; this lets presses on it
    // reach the row.
    descLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    descLabel->setFont(Theme::font(13));
    descLabel->setStyleSheet(QStringLiteral("color:#b3b3b3;background:transparent;border:none;"));
    dateLabel = new QLabel(this);
    dateLabel->setObjectName(QStringLiteral("dateLabel"));
    dateLabel->setFont(Theme::font(12));
    dateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dateLabel->setStyleSheet(QStringLiteral("color:#b3b3b3;"));
    mesTipCountLabel = new QLabel(this);
    mesTipCountLabel->setObjectName(QStringLiteral("mesTipCountLabel"));
    mesTipCountLabel->setAlignment(Qt::AlignCenter);
    mesTipCountLabel->setStyleSheet(QStringLiteral("color:white;background:#da4f59;border-radius:10px;"));
    // These depend on the row's state, so they stay hidden until a setter shows them.
    for (QWidget* hidden :
         {static_cast<QWidget*>(sendingImage), static_cast<QWidget*>(failedImage),
          static_cast<QWidget*>(draftLabel), static_cast<QWidget*>(markImage),
          static_cast<QWidget*>(mesTipCountLabel), static_cast<QWidget*>(onlineStatusImage)}) {
        hidden->hide();
    }
    layoutSubviews();
}

void ChatListTableViewCell::config(const ConversationRow& row, bool canEdit) {
    // The copy is kept because the swipe actions need the row value long after this call.
    model_ = row;
    canEdit_ = canEdit;
    if (row.hasPartner()) {
        nameLabel->setText(row.nick);
        // The mark must come before the type, which may override it. A colleague with mark 3 ends
        // at 0 and gets only the delete button; a customer with mark 0 ends at 1 and can be ticked
        // or starred.
        setContactMarkState(row.partnerMark);
        setContactType(row.isMate ? 1 : 0);
        headImage->setNeedShowGrayImage(row.presence == 0);
        UIImageViewLoading::setOtherHeadImgWithStr(headImage, row.headImg);
    } else {
        nameLabel->clear();
    }
    setUnreadCount(row.unreadCount);
    dateLabel->setText(row.msgDate ? NSDate_Extensions::dateToDescription(*row.msgDate) : QString());
    configDesc(row);
    setContactOnlineState(row.presence);
}

void ChatListTableViewCell::configDesc(const ConversationRow& row) {
    // The flag sets the summary's left offset and lays the row out with the old text still in
    // place, so the pass at the end is needed once the new text is in.
    setContactDescFlag(row.descFlag);
    // Both replace the label's one document: a row shown all day holds one.
    if (row.summaryIsRich) {
        descLabel->setHtml(row.summary);
    } else {
        descLabel->setPlainText(row.summary);
    }
    // The draft's marker follows its first line.
    layoutSubviews();
}

// Keeps the state as given but limits the picture lookup to -1 to 8, so 12 uses the picture of 8.
// State 7 shows no icon and the name moves to 68, where the icon would begin; otherwise the name
// starts at 84, which is the icon's 68 plus its width of 12 and a gap of 4.
void ChatListTableViewCell::setContactOnlineState(qint64 state) {
    contactOnlineState_ = state;
    const QString picture = LogicManager::statusImageName(int(std::clamp<qint64>(state, -1, 8)));
    if (state == 7) {
        onlineStatusImage->hide();
        nameLabelMargins_ = 68;
    } else {
        onlineStatusImage->setImage(Bundle::imageNamed(picture));
        onlineStatusImage->show();
        nameLabelMargins_ = 84;
    }
    layoutSubviews();
}

// Marks below 2 have no icon: 0 and 1 look the same and differ only in the swipe buttons they
// allow. 2 is the ticked and 3 the starred state, matching buttonTitles; a higher mark gets an
// empty image.
void ChatListTableViewCell::setContactMarkState(qint64 mark) {
    contactMarkState_ = mark;
    if (mark < 2) {
        markImage->hide();
        return;
    }
    markImage->setImage(mark == 2   ? Bundle::imageNamed(QStringLiteral("tipsIcon_04"))
                        : mark == 3 ? Bundle::imageNamed(QStringLiteral("tipsIcon_02"))
                                    : QImage());
    markImage->show();
}

// Keeps type and mark consistent. Type 1 or more drops the mark to 0, which leaves only the delete
// button; a lower type lifts 0 to 1 so that tick and star are offered, and leaves marks such as 2
// or 3 alone.
void ChatListTableViewCell::setContactType(qint64 type) {
    contactType_ = type;
    if (type >= 1) {
        setContactMarkState(0);
    } else if (contactMarkState_ == 0) {
        setContactMarkState(1);
    }
}

void ChatListTableViewCell::setContactDescFlag(qint64 flag) {
    // An unknown flag leaves the whole send state as it was, and keeps the index into kLeading
    // within its four entries.
    if (flag < 0 || flag > 3) {
        return;
    }
    contactDescFlag_ = flag;
    sendingImage->setVisible(flag == 1);
    failedImage->setVisible(flag == 2);
    draftLabel->setVisible(flag == 3);
    // Each offset clears the view in front of the summary, which starts at 68: nothing for 0, the
    // sending icon of 15 plus 4 gives 87, the failed icon of 17 plus 4 gives 89, the draft marker
    // of 34 plus 1 gives 103.
    static constexpr int kLeading[] = {68, 87, 89, 103};
    descLabelMargins_ = kLeading[flag];
    layoutSubviews();
}

QString ChatListTableViewCell::unreadText(qint64 count) {
    if (count < 1) {
        return QString();
    }
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void ChatListTableViewCell::setUnreadCount(qint64 count) {
    unreadCount_ = count;
    mesTipCountLabel->setText(unreadText(count));
    // The badge stays 20 wide, so the three characters of "99+" get a smaller font than one or two
    // digits.
    mesTipCountLabel->setFont(Theme::font(count > 99 ? 10 : 12));
    mesTipCountLabel->setVisible(count >= 1);
}

// rightButtons picks colour and action by the last character of these titles, so a changed title
// must keep its ending or it becomes a delete button. Marks outside 1 to 3 offer only the
// deletion.
QStringList ChatListTableViewCell::buttonTitles(qint64 mark) {
    switch (mark) {
    case 1:
        return {QStringLiteral("加勾"), QStringLiteral("加星"), QStringLiteral("删除")};
    case 2:
        return {QStringLiteral("去勾"), QStringLiteral("加星"), QStringLiteral("删除")};
    case 3:
        return {QStringLiteral("加勾"), QStringLiteral("去星"), QStringLiteral("删除")};
    default:
        return {QStringLiteral("删除")};
    }
}

QList<TableRowAction> ChatListTableViewCell::rightButtons() const {
    QList<TableRowAction> buttons;
    if (!canEdit_) {
        return buttons;
    }
    // A handler can be called after the row is destroyed; the guarded pointer is null by then and
    // the tap does nothing. The cast is needed because this method is const while the actions are
    // not.
    QPointer<ChatListTableViewCell> self(const_cast<ChatListTableViewCell*>(this));
    for (const QString& title : buttonTitles(contactMarkState_)) {
        TableRowAction action;
        action.title = title;
        if (title.endsWith(QStringLiteral("勾"))) {
            action.color = UIColor_Extensions::colorWithHexString(QStringLiteral("#636363"));
            action.handler = [self](const IndexPath&) {
                if (self) {
                    self->addDraw();
                }
            };
        } else if (title.endsWith(QStringLiteral("星"))) {
            action.color = UIColor_Extensions::colorWithHexString(QStringLiteral("#959595"));
            action.handler = [self](const IndexPath&) {
                if (self) {
                    self->addStar();
                }
            };
        } else {
            action.color = UIColor_Extensions::colorWithHexString(QStringLiteral("#da4f59"));
            action.handler = [self](const IndexPath&) {
                if (self) {
                    self->deleteAction();
                }
            };
        }
        buttons.append(action);
    }
    return buttons;
}

// Sends the mark held at the moment of the tap, not the one from when the buttons were built. The
// mark is not changed here; the row shows a new one when it is set again. Before the first config
// there is no row to send, so nothing happens.
void ChatListTableViewCell::addDraw() {
    if (delegate_ && model_) {
        delegate_->chatListCellTick(*model_, contactMarkState_);
    }
}

void ChatListTableViewCell::addStar() {
    if (delegate_ && model_) {
        delegate_->chatListCellStar(*model_, contactMarkState_);
    }
}

void ChatListTableViewCell::deleteAction() {
    if (delegate_ && model_) {
        delegate_->chatListCellDelete(*model_);
    }
}

void ChatListTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const int w = width();
    headImage->setGeometry(10, 10, 50, 50);
    mesTipCountLabel->setGeometry(45, 5, 20, 20);
    onlineStatusImage->setGeometry(68, 14, 12, 12);
    dateLabel->setGeometry(w - 110, 10, 100, 20);
    // The name ends 26 before the date: at width 320 with offset 84 it is 320 - 110 - 84 - 26 =
    // 100 wide and ends at 184, while the date starts at 210. The lower bound of 0 keeps a narrow
    // row from giving a negative width.
    nameLabel->setGeometry(nameLabelMargins_, 10, std::max(0, w - 110 - nameLabelMargins_ - 26), 22);
    markImage->setGeometry(w - 30, 40, 18, 18);
    sendingImage->setGeometry(68, 42, 15, 15);
    failedImage->setGeometry(68, 42, 17, 17);
    // The summary ends at w - 36, which is 6 before the mark icon.
    descLabel->setGeometry(descLabelMargins_, 36, std::max(0, w - 36 - descLabelMargins_), 26);
    // "[草稿]" stands on the draft's first line, one baseline with it, whatever the draft's size or its
    // faces make of the line.
    draftLabel->resize(34, 22);
    // The summary must already have its geometry, as the marker is measured from it. With the
    // summary at 36, its baseline 15 below that and the marker's own baseline at 12, the marker
    // moves to 36 + 15 - 12 = 39.
    if (contactDescFlag_ == 3) {
        const qreal baseline = descLabel->y() + firstBaseline(*descLabel);
        draftLabel->move(68, qRound(baseline - firstBaseline(*draftLabel)));
    }
}
