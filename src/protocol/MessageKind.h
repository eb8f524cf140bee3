#pragma once

#include <QLatin1String>
#include <QStringView>

#include <array>
#include <optional>

// What a chat message is, decided once from its body and kept with its row. Each layer that
// treats kinds differently does so in one table keyed by it (a switch without a default, so that
// a kind left out does not build): the body's content, the incoming handler and history reader,
// the resend route, the row's cell, the list summary.
// The values are stored with the rows: never renumber one; a new kind takes the next number.
// This one list makes both the enum and kMessageKinds, so neither can miss a kind.
#define QW_MESSAGE_KINDS(X)                                                                                  \
    X(Text, 0)     /* "text": text with face codes (a goods address in it gets a card) */                    \
    X(Picture, 1)  /* "image" */                                                                             \
    X(Voice, 2)    /* "voice" */                                                                             \
    X(Link, 3)     /* "link": an address, shown as its goods card */                                         \
    X(File, 4)     /* "file": kept as a placeholder text */                                                  \
    X(Video, 5)    /* "video": kept as a placeholder text */                                                 \
    X(Location, 6) /* "location": kept as a placeholder text */                                              \
    X(Shake, 7)    /* "shake": the sender's nudge in words */                                                \
    X(Ack, 8)      /* a chat body without "type": stores nothing */                                          \
    /* Rows made here rather than read from a body of their own. */                                          \
    X(GoodsCard, 9)    /* the goods the customer is looking at, above the message it came with */            \
    X(OrderCard, 10)   /* the order the customer is looking at, above the message it came with */            \
    X(TransferTip, 11) /* a line of the system in the chat: transfer, evaluation */

enum class MessageKind : int {
#define QW_MESSAGE_KIND_ENUMERATOR(name, value) name = value,
    QW_MESSAGE_KINDS(QW_MESSAGE_KIND_ENUMERATOR)
#undef QW_MESSAGE_KIND_ENUMERATOR
};

// Every kind in the order of its value.
inline constexpr std::array kMessageKinds = {
#define QW_MESSAGE_KIND_ITEM(name, value) MessageKind::name,
    QW_MESSAGE_KINDS(QW_MESSAGE_KIND_ITEM)
#undef QW_MESSAGE_KIND_ITEM
};
// A row's stored value is its index here (messageKindOfValue reads it so).
static_assert(
    [] {
        for (std::size_t i = 0; i < kMessageKinds.size(); ++i) {
            if (int(kMessageKinds[i]) != int(i)) {
                return false;
            }
        }
        return true;
    }(),
    "the kinds' values run from 0 without a gap, in the list's order");

// The "type" text of the chat body of this kind; empty for the kinds no body carries.
QLatin1String messageKindType(MessageKind kind);
// The kind a chat body's "type" names; nothing for a type this client does not know.
std::optional<MessageKind> messageKindOfType(QStringView type);
// The kind stored under this value; nothing for a value no kind has.
std::optional<MessageKind> messageKindOfValue(qint64 value);

// The kind of a row stored before rows kept their kind, from its flags and its card.
struct MessageKindFlags {
    bool transferTip = false;
    bool picture = false;
    bool voice = false;
    bool link = false;
    bool chatInfoCard = false; // the row's card is the goods or order the customer looks at
    bool orderCard = false;    // that card names an order
};
MessageKind messageKindFromFlags(const MessageKindFlags& flags);
