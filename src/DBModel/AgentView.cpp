/*
 * Looks the agent up by user key first and falls back to the row id.
 */
#include "DBModel/AgentView.h"

#include "platform/store/Context.h"

std::optional<UserDB> AgentView::me(const store::Context& context) const {
    if (auto row = context.findFirst(&UserDB::pin, key)) {
        return row;
    }
    return context.get<UserDB>(id);
}
