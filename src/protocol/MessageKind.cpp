/*
 * Translates message kinds to and from the protocol's type texts, and finds the kind for a stored
 * number or for an older row's flags. messageKindType() is the only table of texts;
 * messageKindOfType() searches it backwards, so the two directions cannot disagree.
 */
#include "protocol/MessageKind.h"

using namespace Qt::StringLiterals;

QLatin1String messageKindType(MessageKind kind) {
    switch (kind) {
    case MessageKind::Text:
        return "text"_L1;
    case MessageKind::Picture:
        return "image"_L1;
    case MessageKind::Voice:
        return "voice"_L1;
    case MessageKind::Link:
        return "link"_L1;
    case MessageKind::File:
        return "file"_L1;
    case MessageKind::Video:
        return "video"_L1;
    case MessageKind::Location:
        return "location"_L1;
    case MessageKind::Shake:
        return "shake"_L1;
    case MessageKind::Ack:
        return "ack"_L1;
    case MessageKind::GoodsCard:
    case MessageKind::OrderCard:
    case MessageKind::TransferTip:
        return QLatin1String();
    }
    return QLatin1String();
}

std::optional<MessageKind> messageKindOfType(QStringView type) {
    // The card and tip kinds have an empty text, so without this check an empty type would match
    // GoodsCard.
    if (type.isEmpty()) {
        return std::nullopt;
    }
    for (MessageKind kind : kMessageKinds) {
        if (type == messageKindType(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<MessageKind> messageKindOfValue(qint64 value) {
    // Checked before the cast to an index: with kinds 0 to 11, both -1 and 12 give nothing.
    if (value < 0 || value >= qint64(kMessageKinds.size())) {
        return std::nullopt;
    }
    return kMessageKinds[size_t(value)];
}

// The first flag set wins: a row with both picture and link is a Picture. orderCard counts only
// together with chatInfoCard, and a row with no flag is Text.
MessageKind messageKindFromFlags(const MessageKindFlags& flags) {
    // The order the rows were told apart in before they kept their kind.
    if (flags.transferTip) {
        return MessageKind::TransferTip;
    }
    if (flags.picture) {
        return MessageKind::Picture;
    }
    if (flags.voice) {
        return MessageKind::Voice;
    }
    if (flags.chatInfoCard) {
        return flags.orderCard ? MessageKind::OrderCard : MessageKind::GoodsCard;
    }
    if (flags.link) {
        return MessageKind::Link;
    }
    return MessageKind::Text;
}
