/*
 * Fetches the groups under the root from the contact service and keeps them for display, ignoring
 * the contacts and the error that come with the answer.
 */
#include "presenter/contacts/RootGroups.h"

#include "Service/ContactListService.h"
#include "platform/log/Log.h"

#include <QPointer>

RootGroups::RootGroups(ContactListService& service, std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), service_(service), session_(std::move(session)) {}

void RootGroups::doGetDatas() {
    QPointer<RootGroups> self(this);
    service_.requestContacts(session_, ContactListService::kRootGroup, QStringLiteral("联系人"),
                             [self](const QList<GroupItem>& groups, const std::optional<ContactSections>&,
                                    const std::optional<LogicError>&) {
                                 // The answer may arrive after this object is gone, so self is
                                 // checked before any member is touched.
                                 if (!self) {
                                     return;
                                 }
                                 // Cleared before the empty check, so groups from an earlier
                                 // answer do not survive an empty one.
                                 self->dataArray_.clear();
                                 if (groups.isEmpty()) {
                                     Log::info(QStringLiteral("没有数据"));
                                     return;
                                 }
                                 self->dataArray_ = groups;
                                 emit self->changed();
                             });
}
