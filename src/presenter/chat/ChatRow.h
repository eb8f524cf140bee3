#pragma once

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/UserDB.h"
#include "presenter/chat/ChatRules.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

// What one row of a chat shows, read once from the message, its card, its tip
// and its sender, and handed to the row's cell as a value: a cell keeps no
// store objects and reads nothing. The conversation builds these again when
// any of the four changes.
struct ChatRow {
    MessageDB message;
    ChatRules::CellKind kind = ChatRules::CellKind::RecverText;
    bool sentByMe = false;
    // The row shows its time line (40 points on top of the body).
    bool timeLine = false;
    // The row's height without and with its time line.
    int bodyHeight = 0;
    int height = 0;

    // The sender as stored (rows of one sender may share him), and what the row shows of him.
    std::shared_ptr<const UserDB> sender;
    QString senderHead;
    QString senderName;

    // The message text with face codes, a shake already put in words.
    QString text;
    // The tip under a text, or the tip row's line; none when the message has no tip with text.
    std::optional<QString> tip;
    // A tip of the message that has no text (it is detached rather than shown); 0 for none.
    store::ObjectId emptyTip = 0;
    // The card of a goods link, a goods recommendation or an order.
    std::shared_ptr<const MessageExtendInfoDB> card;

    // Measured sizes (points): the text bubble's content, the tip box, the picture shown.
    QSizeF contentSize;
    QSizeF tipsSize;
    QSizeF imageSize;
    // 0 present, 1 transferring, 2 not downloaded, 3 failed (pictures); 0 present, 1 downloading (voice).
    int pictureStatus = 0;
    int voiceStatus = 0;

    store::ObjectId id() const { return message.id; }
    // The card has a title: a goods link shows the card rather than its address.
    bool cardHasTitle() const;
    // The text in the row's font and colour, faces drawn.
    std::unique_ptr<QTextDocument> contentDocument() const;
    std::unique_ptr<QTextDocument> tipDocument() const;

    // The row of a message as the store holds it now, without its time line.
    static ChatRow read(const MessageDB& message, const store::Context& context, bool editMode);
    // Sets the time line (it follows the row above) and the height that comes with it.
    void placeAfter(const ChatRow* above, int index);
};
