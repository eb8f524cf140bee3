#pragma once

#include "platform/ui/TableView.h"
#include "presenter/chat/ChatRules.h"
#include "viewController/Chat/ChatBaseCellTableViewCell.h"

#include <deque>
#include <functional>
#include <vector>

class AppShell;
class FaceHelper;

// The chat's table as its conversation's rows: a cell of each row kind, made with the presenters it
// speaks to, each row's height, and the row values put into the cells. A row handed to the table
// counts as shown to the conversation.
class ChatMessageList : public TableViewDataSource, public TableViewDelegate {
public:
    // Called with each cell made, so that the screen follows what the cell asks of it.
    using CellMade = std::function<void(ChatBaseCellTableViewCell* cell)>;

    // Registers a cell of each kind with the table and becomes its data source and delegate. Without
    // a conversation the list is empty.
    ChatMessageList(TableView* table, ChatCellPresenters presenters, const FaceHelper& faces, AppShell* shell,
                    CellMade cellMade);

    int numberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    int heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    ChatBaseCellTableViewCell* makeCell(ChatRules::CellKind kind) const;
    const std::deque<ChatRow>& rows() const;

    const ChatCellPresenters presenters_;
    const FaceHelper& faces_;
    // Null when the application installed none: pictures open over nothing then.
    AppShell* const shell_;
    const CellMade cellMade_;
    // The rows' edit mode (their mark buttons); the chat never turns it on.
    bool editModel_ = false;
};
