#pragma once

#include <QtGlobal>

struct ConversationRow;

// Who acts on the swipe buttons of a conversation row: the row only says which was tapped, for
// which row value and under which mark it shows.
class ChatListCellDelegate {
public:
    virtual ~ChatListCellDelegate() = default;

    // "加勾"/"去勾" and "加星"/"去星": the mark the row shows now decides which way it goes.
    virtual void chatListCellTick(const ConversationRow& row, qint64 shownMark) = 0;
    virtual void chatListCellStar(const ConversationRow& row, qint64 shownMark) = 0;
    // "删除": the conversation leaves the list.
    virtual void chatListCellDelete(const ConversationRow& row) = 0;
};
