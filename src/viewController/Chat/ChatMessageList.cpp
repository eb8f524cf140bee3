/*
 * Feeds the chat's table from the conversation's rows, acting as both its data source and its
 * delegate. The constructor registers a factory for each cell kind; when the table asks for a row,
 * the row's kind picks the identifier, and the cell that comes back is configured from that row.
 * The list keeps no rows of its own, so counts, heights and contents are read from the
 * conversation at each call.
 */
#include "viewController/Chat/ChatMessageList.h"

#include "viewController/Chat/ChatCardCells.h"
#include "viewController/Chat/ChatImageCell.h"
#include "viewController/Chat/ChatQwLinkContentCell.h"
#include "viewController/Chat/ChatTextCell.h"
#include "viewController/Chat/ChatVoiceCell.h"

ChatMessageList::ChatMessageList(TableView* table, ChatCellPresenters presenters, const FaceHelper& faces,
                                 AppShell* shell, CellMade cellMade)
    : presenters_(std::move(presenters)), faces_(faces), shell_(shell), cellMade_(std::move(cellMade)) {
    table->setDataSource(this);
    table->setDelegate(this);
    for (ChatRules::CellKind kind : ChatRules::kCellKinds) {
        // The factory captures this and reads the members when it runs, so the list must live as
        // long as the table may still make cells. cellMade_ gets a cell when it is made, before
        // its first configuration.
        table->registerCell(ChatRules::cellIdentifier(kind), [this, kind]() -> TableViewCell* {
            ChatBaseCellTableViewCell* cell = makeCell(kind);
            if (cellMade_) {
                cellMade_(cell);
            }
            return cell;
        });
    }
}

ChatBaseCellTableViewCell* ChatMessageList::makeCell(ChatRules::CellKind kind) const {
    switch (kind) {
    case ChatRules::CellKind::RecverText:
        return new ChatRecverTextCell(faces_, presenters_);
    case ChatRules::CellKind::SenderText:
        return new ChatSenderTextCell(faces_, presenters_);
    case ChatRules::CellKind::RecverImage:
        return new ChatRecverImageCell(shell_, presenters_);
    case ChatRules::CellKind::SenderImage:
        return new ChatSenderImageCell(shell_, presenters_);
    case ChatRules::CellKind::RecverVoice:
        return new ChatRecverVoiceCell(presenters_);
    case ChatRules::CellKind::RecverLink:
        return new ChatRecverQwLinkContentCell(presenters_);
    case ChatRules::CellKind::SenderLink:
        return new ChatSenderQwLinkContentCell(presenters_);
    case ChatRules::CellKind::TransferTip:
        return new ChatTransferMsgTipTableViewCell();
    case ChatRules::CellKind::OrderCard:
        return new ChatOrderDetailTableViewCell();
    case ChatRules::CellKind::GoodsCard:
        return new ChatRecommandGoodsTableViewCell(presenters_);
    }
    return nullptr;
}

// Returns a reference, so the empty list has to be static to outlive the call. Once the
// conversation is gone the table is told there are no rows.
const std::deque<ChatRow>& ChatMessageList::rows() const {
    static const std::deque<ChatRow> none;
    return presenters_.conversation ? presenters_.conversation->rows() : none;
}

int ChatMessageList::numberOfRowsInSection(TableView*, int) {
    return int(rows().size());
}

int ChatMessageList::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    return rows()[size_t(indexPath.row)].height;
}

TableViewCell* ChatMessageList::cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {
    const ChatRow& row = rows()[size_t(indexPath.row)];
    // A valid index means rows() was not empty, and so that the conversation exists. The row is
    // held by reference across this call, so rowShown must not remove it.
    presenters_.conversation->rowShown(indexPath.row);
    // The cast holds because makeCell, which supplies the cells for these identifiers, returns
    // only ChatBaseCellTableViewCell types.
    auto* cell = static_cast<ChatBaseCellTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(ChatRules::cellIdentifier(row.kind)));
    if (!cell) {
        return nullptr;
    }
    cell->configWithModel(row, row.timeLine, editModel_);
    return cell;
}
