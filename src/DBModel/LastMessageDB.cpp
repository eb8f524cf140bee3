/*
 * Maps the conversation session to its table and keeps what the conversation list shows: the
 * search key, the drawn draft, the refresh toggle and the hidden mark. Changes go through the
 * caller's write context, while the draft document is built afresh on each call.
 */
#include "DBModel/LastMessageDB.h"

#include "DBModel/FaceText.h"
#include "Utility/PingYinHandler.h"
#include "platform/store/Context.h"

#include <QTextDocument>

#include "DBModel/UserDB.h"

const store::EntityInfo<LastMessageDB>& LastMessageDB::info() {
    static const store::EntityInfo<LastMessageDB> info(
        {
            store::field("relationUser", &LastMessageDB::relationUser, true),
            store::field("msgDate", &LastMessageDB::msgDate),
            store::field("unReadCount", &LastMessageDB::unReadCount),
            store::field("markState", &LastMessageDB::markState),
            store::field("isHide", &LastMessageDB::isHide),
            store::field("isDraft", &LastMessageDB::isDraft),
            store::field("draftContent", &LastMessageDB::draftContent),
            store::field("filterName", &LastMessageDB::filterName),
            store::field("needFlashUI", &LastMessageDB::needFlashUI),
            store::field("msgArrival", &LastMessageDB::msgArrival),
        },
        {
            {"LastMessageDB_relationUser", {"relationUser"}, true, ""},
            // The conversation list's order: by time, then by arrival.
            {"LastMessageDB_order", {"isHide", "msgDate", "msgArrival"}, false, ""},
        },
        false);
    return info;
}

QString LastMessageDB::searchKey(const QString& nick) {
    return nick + PingYinHandler::getPinYin(nick);
}

void LastMessageDB::updateUI(store::WriteContext& context) {
    // An unset value counts as 0, so repeated calls give 1, 0, 1: the stored value differs each
    // time, which is what lists react to.
    context.set(*this, &LastMessageDB::needFlashUI,
                std::optional<qint64>(needFlashUI.value_or(0) == 0 ? 1 : 0));
}

std::unique_ptr<QTextDocument> LastMessageDB::generateContentAttributedString() const {
    auto doc = FaceText::styled(draftContent.value_or(QString()), 14, QColor());
    replaceFaceString(*doc);
    return doc;
}

void LastMessageDB::hideAll(store::WriteContext& context) {
    // Rows already hidden do not match and are not written again.
    context.updateWhere<LastMessageDB>(store::key(&LastMessageDB::isHide) == false,
                                       {store::assign(&LastMessageDB::isHide, std::optional<bool>(true))});
}

void LastMessageDB::replaceFaceString(QTextDocument& text) {
    // A six-character code whose first five characters already name a face still draws that face
    // and leaves the sixth character as text.
    FaceText::replaceFaces(text, false);
}
