/*
 * Turns one stored message into a row value ready to show, with its texts, sizes and height worked
 * out in advance. The read step copies the message, sender, card and tip from the store, picks the
 * cell kind from them, then measures the body for that kind. The documents it measures are built
 * from the row's own fields, so those fields must be filled first. Placing the row under its
 * neighbour comes afterwards and settles the time line and the final height.
 */
#include "presenter/chat/ChatRow.h"

#include "DBModel/FaceText.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/TextMeasurer.h"
#include "Utility/LongText.h"
#include "Utility/NSString_Extensions.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/store/Context.h"

#include <QTextDocument>

#include <algorithm>

namespace {

// The room a transferred conversation's sender name takes above the bubble.
int nameRoom(const MessageDB& m) {
    return m.showName() ? 20 : 0;
}

} // namespace

bool ChatRow::cardHasTitle() const {
    return card && !NSString_Extensions::isEmptyString(card->msgTitle.value_or(QString()));
}

// Depends on text and sentByMe being set already. The margin is cleared because a QTextDocument
// otherwise adds its own border to the measured size.
std::unique_ptr<QTextDocument> ChatRow::contentDocument() const {
    const QColor color =
        sentByMe ? QColor(Qt::white) : UIColor_Extensions::colorWithHexString(QStringLiteral("#000333"));
    auto doc = FaceText::styled(text, 14, color);
    MessageDB::replaceFaceString(*doc);
    doc->setDocumentMargin(0);
    return doc;
}

std::unique_ptr<QTextDocument> ChatRow::tipDocument() const {
    auto doc = FaceText::styled(tip.value_or(QString()), 12, QColor(Qt::white));
    doc->setDocumentMargin(0);
    return doc;
}

ChatRow ChatRow::read(const MessageDB& m, const store::Context& context, bool editMode) {
    ChatRow row;
    row.message = m;
    row.sentByMe = m.sendByMyself(context);
    // A sender not found in the store leaves the pointer null and the head and name empty; the row
    // is still built.
    if (auto sender = context.get(m.sender)) {
        row.sender = std::make_shared<const UserDB>(std::move(*sender));
        row.senderHead = row.sender->headImg.value_or(QString());
        row.senderName = row.sender->nick.value_or(QString());
    }
    if (auto card = m.extendInfo(context)) {
        row.card = std::make_shared<const MessageExtendInfoDB>(std::move(*card));
    }
    // A tip without text is no tip: the row shows none (and the conversation detaches it).
    if (const auto tip = m.showTip(context); tip && !tip->tipContent.value_or(QString()).isEmpty()) {
        row.tip = tip->tipContent;
    } else if (tip) {
        // Kept by id only, so the row is measured as one without a tip.
        row.emptyTip = tip->id;
    }

    ChatRules::MessageFacts facts;
    facts.transferTip = m.isTransferTip.value_or(false);
    facts.picture = m.isPicture.value_or(false);
    facts.voice = m.isVoice.value_or(false);
    facts.sentByMe = row.sentByMe;
    if (row.card) {
        facts.hasExtendInfo = true;
        facts.chatInfo = row.card->isChatInfo.value_or(false);
        facts.order = row.card->msgOrder.value_or(QString());
    }
    // The card must be read before this, since both the message's kind and the facts draw on it.
    row.kind = ChatRules::cellKind(m.kind(row.card.get()), facts);

    // A huge text shows its start, so that measuring and drawing the row stay short. A shake code
    // reads as words naming the sender.
    row.text = LongText::shown(m.msgContent.value_or(QString()));
    // Only the first code is replaced, and only in the row's text; the copied message keeps the
    // stored form. This comes before measuring, so that the size fits the words shown.
    if (const qsizetype at = row.text.indexOf(QStringLiteral("#A_")); at >= 0) {
        row.text.replace(at, 3, QStringLiteral("%1发送了一个震屏").arg(row.senderName));
    }

    const TextMeasurer& measure = TextMeasurer::shared();
    if (row.tip) {
        const QSizeF box = measure.boundingSize(*row.tipDocument(), measure.screenWidth() - 59 - 15);
        // The box adds 15 to the width and 8 to the height of the measured text; without a tip
        // just that padding remains, so a transfer tip row is then 8 high.
        row.tipsSize = QSizeF(box.width() + 15, box.height() + 8);
    } else {
        row.tipsSize = QSizeF(15, 8);
    }

    const int N = nameRoom(m);
    switch (row.kind) {
    case ChatRules::CellKind::TransferTip:
        row.bodyHeight = int(row.tipsSize.height());
        break;
    case ChatRules::CellKind::OrderCard:
    case ChatRules::CellKind::GoodsCard:
        row.bodyHeight = 96;
        break;
    case ChatRules::CellKind::SenderImage:
    case ChatRules::CellKind::RecverImage:
        row.pictureStatus = m.getPictureStatus();
        row.imageSize = m.getImageSize(context, editMode);
        row.bodyHeight = m.getHeight(context, editMode);
        break;
    case ChatRules::CellKind::RecverVoice:
        row.voiceStatus = m.getVoiceStatus();
        row.bodyHeight = 60 + N;
        break;
    case ChatRules::CellKind::SenderLink:
    case ChatRules::CellKind::RecverLink:
        row.bodyHeight = 104 + N;
        break;
    case ChatRules::CellKind::SenderText:
    case ChatRules::CellKind::RecverText:
        // The text is measured as the cell shows it.
        row.contentSize =
            m.isBigFace() ? m.getContentSize(context) : m.getContentSize(*row.contentDocument());
        // A link of this type keeps the fixed link height, whatever its text measures and even
        // with a tip.
        if (m.isQwLinkModel()) {
            row.bodyHeight = 104 + N;
            break;
        }
        // Text shorter than 40 counts as 40. For example, text 18 high gives 20 + 40 = 60; a tip
        // box 25 high makes it 60 + 15 + 25 + 8 = 108, and a shown name 128.
        row.bodyHeight = 20 + int(std::max<qreal>(row.contentSize.height(), 40));
        if (row.tip) {
            row.bodyHeight = int(row.bodyHeight + 15 + row.tipsSize.height()) + 8;
        }
        row.bodyHeight += N;
        break;
    }
    row.height = row.bodyHeight;
    return row;
}

// Needs a row already read. The height is worked out from bodyHeight each time, so placing a row
// again never adds the time line's room twice. A null row above passes an empty date.
void ChatRow::placeAfter(const ChatRow* above, int index) {
    timeLine = ChatRules::showsTimeLine(index, message.isTransferTip.value_or(false),
                                        message.msgDate.value_or(QDateTime()),
                                        above ? above->message.msgDate.value_or(QDateTime()) : QDateTime());
    const bool roomForTimeLine = kind != ChatRules::CellKind::TransferTip &&
                                 kind != ChatRules::CellKind::OrderCard &&
                                 kind != ChatRules::CellKind::GoodsCard;
    // Transfer tips and order or goods cards get no extra room even when timeLine is true; a 60
    // high text row becomes 100.
    height = bodyHeight + (timeLine && roomForTimeLine ? 40 : 0);
}
