/*
 * Maps a chat row to its table and indexes, builds the conditions that let queries use those
 * indexes, and works out how the row is shown. For text, generateContentAttributedString styles
 * the content and puts in faces and the shake notice, getContentSize measures that document, and
 * getHeight adds the room around it. sendByMyself decides the side of the chat, and with it the
 * text colour and the picture limits. Cards and tips are separate rows that point at this one and
 * are read through the caller's context. Sizes depend on the screen width and on media files on
 * disk, so they are worked out on each call.
 */
#include "DBModel/MessageDB.h"

#include "DBModel/FaceText.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/TextMeasurer.h"
#include "Utility/FaceHelper.h"
#include "Utility/LongText.h"
#include "Utility/NSString_Extensions.h"
#include "Utility/UIColor_Extensions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Context.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "DBModel/UserDB.h"

namespace {

// Own rows before their "ack", local rows (number 0) and card rows (which share the number of
// their message) are not incoming rows.
const char* const kIncomingCondition = "msgIdLL != 0 AND subMsgId IS NOT 1";
// The rows a chat screen shows: few per partner, however long the history.
const char* const kWindowCondition = "showMsg = 1";
// A row whose readed is unset does not meet this condition, so it is neither in the unread index
// nor found by unread().
const char* const kUnreadCondition = "readed = 0";

} // namespace

const store::EntityInfo<MessageDB>& MessageDB::info() {
    // The incoming, window and unread indexes take their conditions from the same constants as the
    // predicates below, so a changed condition reaches index and query together. IS NOT also
    // accepts an unset subMsgId, so ordinary incoming rows fall under the unique index: a second
    // one with the same partner and number is refused, while a card row with subMsgId 1 may share
    // that number.
    static const store::EntityInfo<MessageDB> info(
        {
            store::field("msgIdLL", &MessageDB::msgIdLL),
            store::field("subMsgId", &MessageDB::subMsgId),
            store::field("msgTmpId", &MessageDB::msgTmpId),
            store::field("msgType", &MessageDB::msgType),
            store::field("msgContent", &MessageDB::msgContent),
            store::field("msgDate", &MessageDB::msgDate),
            store::field("sendState", &MessageDB::sendState),
            store::field("readed", &MessageDB::readed),
            store::field("showMsg", &MessageDB::showMsg),
            store::field("msgReady", &MessageDB::msgReady),
            store::field("isPicture", &MessageDB::isPicture),
            store::field("isVoice", &MessageDB::isVoice),
            store::field("isLink", &MessageDB::isLink),
            store::field("isTransferMsg", &MessageDB::isTransferMsg),
            store::field("isTransferTip", &MessageDB::isTransferTip),
            store::field("mediaUrl", &MessageDB::mediaUrl),
            store::field("filePath", &MessageDB::filePath),
            store::field("picWidth", &MessageDB::picWidth),
            store::field("picHeight", &MessageDB::picHeight),
            store::field("downloadNumber", &MessageDB::downloadNumber),
            store::field("loadPercent", &MessageDB::loadPercent),
            store::field("voiceTotleSecond", &MessageDB::voiceTotleSecond),
            store::field("playVoiceSecond", &MessageDB::playVoiceSecond),
            store::field("sender", &MessageDB::sender),
            store::field("toUser", &MessageDB::toUser),
            store::field("showOwner", &MessageDB::showOwner),
            store::field("msgKind", &MessageDB::msgKind),
        },
        {
            {"MessageDB_incoming", {"showOwner", "msgIdLL"}, true, kIncomingCondition},
            {"MessageDB_chat", {"showOwner", "msgDate", "msgIdLL", "subMsgId"}, false, ""},
            {"MessageDB_window", {"showOwner", "msgDate", "msgIdLL", "subMsgId"}, false, kWindowCondition},
            // The rows the agent has not read: few per partner once he reads his chats, however long the
            // history, so that marking a chat read visits them alone. Partial, as a query must state it
            // to be served by it (unread()).
            {"MessageDB_unread", {"showOwner", "msgIdLL"}, false, kUnreadCondition},
            {"MessageDB_msgTmpId", {"msgTmpId"}, false, ""},
            // Only rows still sending, which the sign-in turns to failed; other rows cost no index write.
            {"MessageDB_sending", {"sendState"}, false, "sendState = 1"},
        },
        true);
    return info;
}

store::Predicate MessageDB::incoming(const QString& partnerKey, qint64 mid) {
    // Reaches the partner through the pin of the showOwner relation, for callers that hold only
    // the user key; the overload below compares the reference itself.
    return store::key(&MessageDB::showOwner, &UserDB::pin) == partnerKey &&
           store::key(&MessageDB::msgIdLL) == mid && store::Predicate(kIncomingCondition, {});
}

store::Predicate MessageDB::incoming(const store::Ref<UserDB>& partner, qint64 mid) {
    return store::key(&MessageDB::showOwner) == partner && store::key(&MessageDB::msgIdLL) == mid &&
           store::Predicate(kIncomingCondition, {});
}

store::Predicate MessageDB::inWindow(const store::Ref<UserDB>& partner) {
    return store::key(&MessageDB::showOwner) == partner && store::Predicate(kWindowCondition, {});
}

store::Predicate MessageDB::unread(const store::Ref<UserDB>& partner) {
    return store::key(&MessageDB::showOwner) == partner && store::Predicate(kUnreadCondition, {});
}

MessageKind MessageDB::kind(const MessageExtendInfoDB* card) const {
    // A text is what a row is without a kind of its own, so a text row's flags still tell what it is:
    // a row filled in after it was made (a tip, a card) keeps the flags it was given.
    if (msgKind) {
        // A stored number that messageKindOfValue does not recognise is treated like a missing one
        // and falls through to the flags.
        if (const std::optional<MessageKind> kept = messageKindOfValue(*msgKind);
            kept && *kept != MessageKind::Text) {
            return *kept;
        }
    }
    MessageKindFlags flags;
    flags.transferTip = isTransferTip.value_or(false);
    flags.picture = isPicture.value_or(false);
    flags.voice = isVoice.value_or(false);
    flags.link = isLink.value_or(false);
    // The order flag is set only together with the chat-info flag: a card that has an order but
    // whose isChatInfo is false or unset adds nothing here, and the row's own flags decide.
    if (card && card->isChatInfo.value_or(false)) {
        flags.chatInfoCard = true;
        flags.orderCard = !NSString_Extensions::isEmptyString(card->msgOrder.value_or(QString()));
    }
    return messageKindFromFlags(flags);
}

std::optional<UserDB> MessageDB::userLastMessage(const store::Context& context) const {
    return context.inverseOne(&UserDB::lastMessage, id);
}

std::optional<MessageExtendInfoDB> MessageDB::extendInfo(const store::Context& context) const {
    return context.inverseOne(&MessageExtendInfoDB::owerMsg, id);
}

std::optional<MessageTipDB> MessageDB::showTip(const store::Context& context) const {
    return context.inverseOne(&MessageTipDB::msgOwner, id);
}

namespace {

const QString kGoodsPageHostKey = QStringLiteral("GoodsPageHost");
const QString kGoodsPageHostDefault = QStringLiteral("item.vuduv.example");

// Fits (w, h) to at most 100 high, then to the width.
QSizeF fit(QSizeF size, float width) {
    qreal w = size.width();
    qreal h = size.height();
    // With a width of 150, a 400 x 200 picture first becomes 200 x 100 and then 150 x 75, while a
    // 300 x 60 one goes straight to 150 x 30. A picture already inside both limits keeps its size;
    // nothing is enlarged here.
    if (h > 100) {
        w = w * 100 / h;
        h = 100;
        if (width < w) {
            h = width / w * 100;
            w = width;
        }
    } else if (w > width) {
        h = h * width / w;
        w = width;
    }
    return QSizeF(w, h);
}

} // namespace

int MessageDB::getTextStatus() const {
    return int(sendState.value_or(0));
}

int MessageDB::getPictureStatus() const {
    // The file is tested before sendState, so a picture that is on disk shows at once even while
    // it is still being sent. Without the file, sendState 1 gives 1; otherwise an unset or zero
    // downloadNumber gives 2 and a count of 1 or more gives 3.
    if (filePath && !filePath->isEmpty() && QFileInfo::exists(*filePath)) {
        return 0;
    }
    if (sendState.value_or(0) == 1) {
        return 1;
    }
    return downloadNumber.value_or(0) < 1 ? 2 : 3;
}

int MessageDB::getVoiceStatus() const {
    if (filePath && !filePath->isEmpty() && QFileInfo::exists(*filePath)) {
        return 0;
    }
    // A clip that has no file and is not loading also gives 0, so this value alone does not prove
    // that the clip can be played.
    return sendState.value_or(0) == 1 ? 1 : 0;
}

QImage MessageDB::getImage() const {
    if (!filePath || filePath->isEmpty()) {
        return QImage();
    }
    // Loads the file on every call. A file that cannot be read gives a null image just as a
    // missing path does, so callers test isNull() for both.
    return QImage(*filePath);
}

int MessageDB::getHeight(const store::Context& context, bool editMode) const {
    // Added to every kind of row, because a transfer row shows a name above its content whatever
    // that content is.
    const int nameRoom = showName() ? 20 : 0;
    if (isPicture.value_or(false)) {
        // An own picture counts as shown when its file loads as an image, a received one when its
        // file exists. Otherwise the cell takes a fixed 130, since getImageSize has no picture to
        // measure.
        const bool shown = sendByMyself(context) ? !getImage().isNull() : getPictureStatus() == 0;
        return (shown ? 40 + int(getImageSize(context, editMode).height()) : 130) + nameRoom;
    }
    if (isVoice.value_or(false)) {
        return 60 + nameRoom;
    }
    const auto card = extendInfo(context);
    // Only a card whose isChatInfo is explicitly false takes the fixed 104; one with it unset is
    // measured as text unless the content holds a goods address.
    if ((card && card->isChatInfo && !*card->isChatInfo) || isQwLinkModel()) {
        return 104 + nameRoom;
    }
    // The content height already includes 20 of padding and counts as at least 40. A content
    // height of 37 therefore gives 20 + 40 = 60, and a tip whose size is 23 high brings the cell
    // to 60 + 15 + 23 + 8 = 106, before any name room.
    const int text = 20 + int(std::max<qreal>(getContentSize(context).height(), 40));
    if (showTip(context)) {
        return int(text + 15 + getTipsSize(context).height()) + 8 + nameRoom;
    }
    return text + nameRoom;
}

QSizeF MessageDB::getTipsSize(const store::Context& context) const {
    if (!showTip(context)) {
        return QSizeF(15, 8);
    }
    const TextMeasurer& measure = TextMeasurer::shared();
    // The text wraps 74 short of the screen width, so at 360 it gets 286; the 15 and 8 added
    // afterwards are padding, and they are all that a row without a tip returns.
    const QSizeF box =
        measure.boundingSize(*generateTipsAttributedString(context), measure.screenWidth() - 59 - 15);
    return QSizeF(box.width() + 15, box.height() + 8);
}

QSizeF MessageDB::getContentSize(const store::Context& context) const {
    const TextMeasurer& measure = TextMeasurer::shared();
    const qreal screen = measure.screenWidth();
    if (isBigFace()) {
        const auto title = FaceHelper::sharedFaceHelper().getFaceTitle(msgContent.value_or(QString()));
        QSizeF size = title ? measure.imageSize(*title + QStringLiteral(".gif")) : QSizeF();
        // At a screen width of 360 the limit is 120, so a 240 x 200 face is scaled to 120 x 100
        // and returned as 120 x 120 with its padding.
        const float most = float((screen - 120) / 2);
        if (size.width() > most) {
            size = QSizeF(most, size.height() * most / size.width());
        }
        return QSizeF(size.width(), size.height() + 20);
    }
    return getContentSize(*generateContentAttributedString(context));
}

QSizeF MessageDB::getContentSize(QTextDocument& text) const {
    const TextMeasurer& measure = TextMeasurer::shared();
    // A row that is sending or failed gives up 25 of its text width for the state mark: at a
    // screen width of 360 the text wraps at 200 instead of 225. The same text can therefore grow
    // taller when its state changes, and its height has to be measured again.
    const qreal status = getTextStatus() != 0 ? 25 : 0;
    const QSizeF box = measure.boundingSize(text, measure.screenWidth() - 60 - status - 60 - 15);
    return QSizeF(box.width() + 15, box.height() + 20);
}

QSizeF MessageDB::getImageSize(const store::Context& context, bool editMode) const {
    const qreal screen = TextMeasurer::shared().screenWidth();
    const QImage image = getImage();
    if (sendByMyself(context)) {
        if (image.isNull()) {
            return QSizeF(0, 0);
        }
        const float width = float(screen - 120 - 26);
        QSizeF size = fit(QSizeF(image.size()), width);
        // Own pictures get a minimum height of 80, even at the cost of their proportions. With a
        // limit of 214, a 300 x 60 picture is fitted to 214 x 42.8 and then becomes 214 x 80, as
        // the matching width of 400 would not fit. A 20 x 40 one would be 40 wide and is widened
        // to 80 x 80.
        if (getPictureStatus() == 0 && size.height() < 80) {
            qreal w = 80 / size.height() * size.width();
            if (w > width) {
                w = width;
            } else if (w < 80) {
                w = 80;
            }
            size = QSizeF(w, 80);
        }
        return size;
    }
    if (getPictureStatus() != 0 || image.isNull()) {
        return QSizeF(0, 0);
    }
    // Only received pictures narrow for the selection mark: at a screen width of 360 the limit is
    // 214, or 176 in edit mode. They have no minimum height.
    return fit(QSizeF(image.size()), float(screen - 120 - (editMode ? 38 : 0) - 26));
}

std::unique_ptr<QTextDocument> MessageDB::generateTipsAttributedString(const store::Context& context) const {
    const auto tip = showTip(context);
    return FaceText::styled(tip ? tip->tipContent.value_or(QString()) : QString(), 12, QColor(Qt::white));
}

std::unique_ptr<QTextDocument>
MessageDB::generateContentAttributedString(const store::Context& context) const {
    const QColor color = sendByMyself(context)
                             ? QColor(Qt::white)
                             : UIColor_Extensions::colorWithHexString(QStringLiteral("#000333"));
    // A huge text is measured and shown by its start.
    auto doc = FaceText::styled(LongText::shown(msgContent.value_or(QString())), 14, color);
    // Faces go in before the shake notice, because the notice carries the sender's nick: in the
    // other order a face code inside the nick would be drawn as a face.
    replaceFaceString(*doc);
    replaceViberString(context, *doc);
    return doc;
}

std::unique_ptr<QTextDocument> MessageDB::generateChatListDescAttributesString() const {
    // Unlike the bubble text, this is neither shortened nor given the shake notice, so a shake
    // code stays as written.
    auto doc = FaceText::styled(msgContent.value_or(QString()), 13,
                                UIColor_Extensions::colorWithHexString(QStringLiteral("#b3b3b3")));
    replaceFaceString(*doc);
    return doc;
}

void MessageDB::replaceFaceString(QTextDocument& text) {
    // Tries the five-character code first and the six-character one only when that is no face, so
    // a longer code that begins with a valid shorter one is drawn as the shorter.
    FaceText::replaceFaces(text, true);
}

void MessageDB::replaceViberString(const store::Context& context, QTextDocument& text) const {
    // Searched in the document rather than in msgContent, because each face already drawn counts
    // as one character and has shifted the positions after it.
    const qsizetype at = text.toPlainText().indexOf(QStringLiteral("#A_"));
    if (at < 0) {
        return;
    }
    const auto from = context.get(sender);
    QTextCursor cursor(&text);
    // Selects the three characters of the code, so the insert replaces them. If the sender is
    // missing or has no nick, the notice starts with an empty name.
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + 3), QTextCursor::KeepAnchor);
    cursor.insertText(
        QStringLiteral("%1发送了一个震屏").arg(from ? from->nick.value_or(QString()) : QString()));
}

bool MessageDB::sendByMyself(const store::Context& context) const {
    // For a transfer row this value alone decides the side: 1 puts it on the partner's, any other
    // non-zero value on the agent's. toUser and showOwner are not looked at.
    if (isTransferMsg.value_or(0) != 0) {
        return *isTransferMsg != 1;
    }
    if (!toUser || !showOwner) {
        return false;
    }
    // A row addressed to the partner whose chat shows it was sent by the agent. When the
    // references differ, the pins are compared, so two user rows with the same pin still count as
    // one partner; unset pins never match.
    if (toUser == showOwner) {
        return true;
    }
    const auto to = context.get(toUser);
    const auto owner = context.get(showOwner);
    return to && owner && to->pin && to->pin == owner->pin;
}

bool MessageDB::showName() const {
    return isTransferMsg.value_or(0) != 0;
}

bool MessageDB::isBigFace() const {
    return FaceHelper::sharedFaceHelper().isBigFace(msgContent.value_or(QString()));
}

namespace {

// The goods-page address pattern on the configured host after the given scheme
// pattern; group 1 is the goods id.
bool matchesGoodsPage(const QString& text, const QString& scheme) {
    // Read on every call, so a changed host setting takes effect at the next row without a
    // restart.
    QString host = UserDefaults::standardUserDefaults().stringForKey(kGoodsPageHostKey);
    if (host.isEmpty()) {
        host = kGoodsPageHostDefault;
    }
    // Rows are measured one after another; a pattern changes only with the setting.
    thread_local QHash<QString, QRegularExpression> patterns;
    // Both parts are needed in the key: the two callers ask for the same host with different
    // scheme patterns, and a new host must not find the old pattern. The cache is per thread, so
    // it needs no lock.
    const QString key = scheme + QLatin1Char(' ') + host;
    auto it = patterns.find(key);
    if (it == patterns.end()) {
        it = patterns.insert(
            key, QRegularExpression(QStringLiteral("%1://%2/(\\d+)\\.html[A-Za-z0-9.,?'\\\\/+&%$#=~_\\-@]*")
                                        .arg(scheme, QRegularExpression::escape(host))));
    }
    // The pattern is not anchored, so an address in the middle of a longer text also counts; the
    // host must be followed directly by a number and .html, as in /123.html.
    const auto match = it->match(text);
    return match.hasMatch() && !match.captured(1).isEmpty();
}

} // namespace

// The scheme must be exactly http, so a row with an https goods address passes hasGoodsLink() but
// not this test, and takes the fixed card height only through its card.
bool MessageDB::isQwLinkModel() const {
    return matchesGoodsPage(msgContent.value_or(QString()), QStringLiteral("http"));
}

bool MessageDB::hasGoodsLink() const {
    return matchesGoodsPage(msgContent.value_or(QString()), QStringLiteral("[hH]ttps?"));
}

void MessageDB::addTipDB(store::WriteContext& context, MessageTipDB& tip) {
    const auto current = showTip(context);
    // On equal levels the tip already shown stays: a shown level 2 holds against a new 2 and gives
    // way to a 3. An unset level counts as 0. Passing the shown tip itself skips this test, so its
    // changes are saved even when its level has dropped.
    if (current && current->id != tip.id && current->level.value_or(0) >= tip.level.value_or(0)) {
        // The row keeps its tip; the new one points at the row without being shown.
        tip.msgOwner = store::Ref<MessageDB>();
        context.save(tip);
        return;
    }
    // The old tip must let go of the row before the new one takes it, since showTip() finds the
    // tip through msgOwner and expects a single one. The old tip's row itself is not deleted.
    if (current && current->id != tip.id) {
        MessageTipDB replaced = *current;
        context.set(replaced, &MessageTipDB::msgOwner, store::Ref<MessageDB>());
    }
    tip.msgOwner = store::refTo(*this);
    context.save(tip);
}
