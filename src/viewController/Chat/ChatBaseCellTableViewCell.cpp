/*
 * Draws and drives what chat rows have in common: bubble, head, time line, name, selection button
 * and the taps on them. configWithModel comes first and stores the row, because showContentBlock
 * and configNameLabel read row_ and the edit flag it sets. Time line, name and selection button
 * are made when first needed, then reused and hidden as the cell moves from row to row. Mouse
 * events of watched widgets come through eventFilter, which turns them into a head tap, an opened
 * link, a bubble tap or the copy menu. Requests to forward, delete or do more leave as signals.
 */
#include "viewController/Chat/ChatBaseCellTableViewCell.h"

#include "DBModel/TextMeasurer.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/LinkOpener.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "Utility/NSDate_Extensions.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/DocumentLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopupMenu.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextDocument>
#include <QTextFrame>

ChatBubbleView::ChatBubbleView(QWidget* parent) : QWidget(parent) {}

void ChatBubbleView::setSentByMe(bool sent) {
    // The stored picture has the tail and colours of one side, so it is dropped only when the side
    // changes; setting the same side again keeps it.
    if (sent != sent_) {
        drawn_.clear();
    }
    sent_ = sent;
    update();
}

void ChatBubbleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A bubble is drawn once for its size and side and then copied.
    drawn_.paint(painter, *this, [this](QPainter& on) { draw(on); });
}

void ChatBubbleView::draw(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    // A rounded body with a small tail towards the sender's head, 6 points wide.
    const QRectF body = QRectF(rect()).adjusted(sent_ ? 0.5 : 6.5, 0.5, sent_ ? -6.5 : -0.5, -0.5);
    // In a widget 200 wide and 50 high, a sent bubble's body runs from x 0.5 to 193.5 and its tail
    // ends at 199.5. The half points centre the 1-point outline on whole pixels.
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    QPainterPath tail;
    // The tail points at y 20, or at half the body's height in a low bubble: a body 30 high puts
    // it at 15.
    const double y = std::min(20.0, body.height() / 2);
    if (sent_) {
        // The tail starts 1 point inside the body so that the two shapes overlap and united gives
        // a single outline, with no line between body and tail.
        tail.moveTo(body.right() - 1, y - 6);
        tail.lineTo(width() - 0.5, y);
        tail.lineTo(body.right() - 1, y + 6);
    } else {
        tail.moveTo(body.left() + 1, y - 6);
        tail.lineTo(0.5, y);
        tail.lineTo(body.left() + 1, y + 6);
    }
    tail.closeSubpath();
    path = path.united(tail);
    painter.setPen(QPen(sent_ ? QColor(0x35, 0x4C, 0x96) : QColor(0xD6, 0xD6, 0xD6), 1));
    painter.setBrush(sent_ ? QColor(0x4A, 0x6C, 0xB9) : QColor(Qt::white));
    painter.drawPath(path);
}

ChatBaseCellTableViewCell::ChatBaseCellTableViewCell(const QString& reuseIdentifier,
                                                     ChatCellPresenters presenters, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent), presenters_(std::move(presenters)) {
    setSelectionStyle(SelectionStyle::None);
    setShowsSeparator(false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, UIColor_Extensions::colorWithHexString(QStringLiteral("#EEEEEE")));
    setPalette(palette);
    // Rows move both into their own content block; until then the row owns them, hidden.
    bubbleImageView_ = new ChatBubbleView(this);
    bubbleImageView_->hide();
    // The bubble and the head share one event filter, which tells them apart by comparing the
    // watched object with headImage_.
    watchTaps(bubbleImageView_);
    headImage_ = new ImageView(this);
    headImage_->hide();
    headImage_->setObjectName(QStringLiteral("headImage"));
    headImage_->installEventFilter(this);
    // The head is a 40-point circle in every row.
    headImage_->setContentMode(ImageView::ContentMode::AspectFill);
    // The mask is fixed and does not follow the widget's size, so the head must be laid out at 40
    // by 40. It also limits the mouse: presses in the corners outside the circle miss the head.
    headImage_->setMask(QRegion(0, 0, 40, 40, QRegion::Ellipse));
}

double ChatBaseCellTableViewCell::screenWidth() {
    return TextMeasurer::shared().screenWidth();
}

// Takes over the row for display. sendByMe_ is read but not set here, so it must already be right
// for this row, or the head is loaded by the wrong loader. The second argument is ignored.
void ChatBaseCellTableViewCell::configWithModel(const ChatRow& row, bool, bool editModel) {
    // A press held on another row's bubble opens no menu over this one.
    if (row.id() != row_.id()) {
        longPress_.stop();
    }
    // Replaced only after the id comparison above, which needs the previous row. Configuring the
    // same row again leaves a running long press alone.
    row_ = row;
    editModelEnable_ = editModel;
    const QString& head = row.senderHead;
    if (sendByMe_) {
        UIImageViewLoading::setHeadImgWithStr(headImage_, head);
    } else {
        UIImageViewLoading::setOtherHeadImgWithStr(headImage_, head);
    }
}

void ChatBaseCellTableViewCell::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), UIColor_Extensions::colorWithHexString(QStringLiteral("#EEEEEE")));
}

// Puts the margins into the document's root frame, so they count in the size the document reports.
// frameFormat returns a copy, which is why it has to be set back at the end.
void ChatBaseCellTableViewCell::insetMessageText(QTextDocument* text) {
    QTextFrameFormat format = text->rootFrame()->frameFormat();
    format.setTopMargin(10);
    format.setLeftMargin(6);
    format.setRightMargin(0);
    format.setBottomMargin(0);
    text->rootFrame()->setFrameFormat(format);
}

// Shows the time in a centred box, or hides the box; when hiding, the date is not used. The box is
// created on the first row that needs it and kept for later ones.
void ChatBaseCellTableViewCell::showTimeLine(bool show, const QDateTime& date) {
    showTime_ = show;
    if (show) {
        const QString time = NSDate_Extensions::dateToStringDateTime(date);
        if (!timeLineView_) {
            timeLineView_ = new QWidget(this);
            timeLineView_->setObjectName(QStringLiteral("timeLine"));
            timeLineView_->setStyleSheet(QStringLiteral("background:#d1d1d1;border-radius:5px;"));
            timeLineLabel_ = new QLabel(timeLineView_);
            timeLineLabel_->setStyleSheet(QStringLiteral("background:transparent;color:white;"));
            QFont font = timeLineLabel_->font();
            font.setPixelSize(12);
            timeLineLabel_->setFont(font);
            timeLineLabel_->setAlignment(Qt::AlignCenter);
        }
        const int w = QFontMetrics(timeLineLabel_->font()).horizontalAdvance(time);
        // The box is the text plus 10 points on either side. On a 320-point screen a text 100 wide
        // gives a box 120 wide at x 100.
        timeLineView_->setGeometry(int((screenWidth() - w - 20) / 2), 10, w + 20, 20);
        timeLineLabel_->setGeometry(10, 0, w, 20);
        timeLineLabel_->setText(time);
    }
    if (timeLineView_) {
        timeLineView_->setVisible(show);
        if (show) {
            // Widgets added to the cell later would otherwise lie over the box.
            timeLineView_->raise();
        }
    }
}

// Places what surrounds the content block. The block's height must be final before this call,
// because the selection button is centred on it.
void ChatBaseCellTableViewCell::showContentBlock(QWidget* block, bool showTimeLine) {
    // Only the first call adopts a block, so later calls are expected to pass the same one.
    // setParent hides a widget, hence the show after it.
    if (!isInit_) {
        block->setParent(this);
        block->show();
        isInit_ = true;
    }
    // The time line takes 40 points at the top. For a block 98 high the button's y is 10 + 40 + 40
    // = 90 with a time line and 50 without.
    const int T = showTimeLine ? 40 : 0;
    showMarkDeleteBtn(QRect(10, 10 + T + (block->height() - 18) / 2, 18, 18));
    // The class name is required: the parameter showTimeLine hides the method of that name. A
    // message without a date passes an invalid QDateTime.
    ChatBaseCellTableViewCell::showTimeLine(showTimeLine, row_.message.msgDate.value_or(QDateTime()));
}

// Shows the sender's name inside the block, or hides the label a previous row left. The parent
// block and the alignment are fixed when the label is first made; later calls change just the
// frame and the text.
void ChatBaseCellTableViewCell::configNameLabel(QWidget* block, const QRect& frame, bool alignRight) {
    if (!row_.message.showName()) {
        if (nameLabel_) {
            nameLabel_->hide();
        }
        return;
    }
    if (!nameLabel_) {
        nameLabel_ = new QLabel(block);
        // A nick is the customer's own text: shown as written, never as markup.
        nameLabel_->setTextFormat(Qt::PlainText);
        nameLabel_->setStyleSheet(QStringLiteral("color:#b3b3b3;"));
        QFont font = nameLabel_->font();
        font.setPixelSize(12);
        nameLabel_->setFont(font);
        if (alignRight) {
            nameLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    nameLabel_->setGeometry(frame);
    nameLabel_->setText(row_.senderName);
    nameLabel_->show();
    nameLabel_->raise();
}

// Any widget passed here behaves like the bubble: eventFilter gives it the same tap, long press
// and context menu.
void ChatBaseCellTableViewCell::watchTaps(QWidget* widget) {
    widget->installEventFilter(this);
}

bool ChatBaseCellTableViewCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == headImage_) {
        // A release on someone else's head is consumed even when the row has no sender; then there
        // is simply no signal. One's own head emits nothing.
        if (event->type() == QEvent::MouseButtonRelease && !sendByMe_) {
            if (row_.sender) {
                emit headTapped(*row_.sender);
            }
            return true;
        }
        return event->type() == QEvent::MouseButtonPress;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Cleared on each left press, so a long press that fired earlier cannot swallow the
            // tap now beginning.
            longPressFired_ = false;
            longPress_.start(kLongPressMs, false, [this] {
                longPressFired_ = true;
                handleLongPress();
            });
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            longPress_.stop();
            // The long press has already been handled, so its release must not count as a tap as
            // well.
            if (longPressFired_) {
                return true;
            }
            // A tap on a link in the message text opens it; anywhere else it is the bubble's.
            const auto* text = qobject_cast<DocumentLabel*>(watched);
            const QString link =
                text ? text->anchorAt(static_cast<QMouseEvent*>(event)->position().toPoint()) : QString();
            if (!link.isEmpty()) {
                LinkOpener::open(link);
            } else {
                bubbleTapped();
            }
            return true;
        }
        break;
    // A context menu request, such as a right click, leads to the same copy menu as a long press.
    case QEvent::ContextMenu:
        handleLongPress();
        return true;
    default:
        break;
    }
    return TableViewCell::eventFilter(watched, event);
}

// Opens the copy menu next to the bubble, unless canCopy refuses for this row.
void ChatBaseCellTableViewCell::handleLongPress() {
    if (!canCopy()) {
        return;
    }
    auto* menu = new PopupMenu({{QStringLiteral("复制"), QImage()}}, window());
    // The menu copies the row it was opened over, also once the list has handed this cell to another row.
    menu->setSelectHandler([this, row = row_](int) { copyContent(row); });
    menu->showFrom(bubbleImageView_);
    copyMenu_ = menu;
}

// Works on the row it is given and not on row_, which may have changed while the menu was open.
// Without content the clipboard stays as it was.
void ChatBaseCellTableViewCell::copyContent(const ChatRow& row) {
    if (!row.message.msgContent) {
        return;
    }
    // A huge text's row holds only its start; the copy is of the whole text.
    if (row.message.msgContentCut && conversation()) {
        LogicManager::copyToPaste(conversation()->wholeText(row.id()));
        return;
    }
    LogicManager::copyToPaste(*row.message.msgContent);
}

// Makes the button the first time edit mode needs it; a cell never shown in edit mode has none.
// Afterwards it is hidden or shown, and its image is refreshed on each call because the cell may
// now hold another row.
void ChatBaseCellTableViewCell::showMarkDeleteBtn(const QRect& frame) {
    if (editModelEnable_ && !markToDeleteBtn_) {
        markToDeleteBtn_ = new QPushButton(this);
        markToDeleteBtn_->setObjectName(QStringLiteral("markToDeleteBtn"));
        markToDeleteBtn_->setFlat(true);
        markToDeleteBtn_->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
        markToDeleteBtn_->setIconSize(QSize(18, 18));
        markToDeleteBtn_->setGeometry(10, 0, 18, 18);
        connect(markToDeleteBtn_, &QPushButton::clicked, this, [this] { markDeleteBtnClick(); });
    }
    if (!markToDeleteBtn_) {
        return;
    }
    setMarkToDeleteBtnImage();
    markToDeleteBtn_->setGeometry(frame);
    markToDeleteBtn_->setVisible(editModelEnable_);
    if (editModelEnable_) {
        markToDeleteBtn_->raise();
    }
}

void ChatBaseCellTableViewCell::setMarkToDeleteBtnImage() {
    if (markToDeleteBtn_) {
        const QString name =
            row_.message.isSelected() ? QStringLiteral("check01") : QStringLiteral("check00");
        markToDeleteBtn_->setIcon(QIcon(QPixmap::fromImage(Bundle::imageNamed(name))));
    }
}

void ChatBaseCellTableViewCell::markDeleteBtnClick() {
    // Flipped before the image is set, since the image is chosen from the new state.
    row_.message.setSelected(!row_.message.isSelected());
    setMarkToDeleteBtnImage();
}

// This and the two methods below change nothing themselves: they hand the message of the row now
// shown to whoever is connected.
void ChatBaseCellTableViewCell::transfer() {
    emit transferAsked(row_.message);
}

void ChatBaseCellTableViewCell::deleteCell() {
    emit deleteAsked(row_.message);
}

void ChatBaseCellTableViewCell::more() {
    emit moreAsked(row_.message);
}
