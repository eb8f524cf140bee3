#pragma once

#include "Service/GroupItem.h"
#include "presenter/Presenter.h"

#include <QList>

#include <memory>

class ContactListService;
class Session;

// The groups right under the organisation's root, as the contacts tab lists them.
class RootGroups : public Presenter {
    Q_OBJECT
public:
    // The groups are those of the session's store and link; none without a session.
    RootGroups(ContactListService& service, std::shared_ptr<Session> session, QObject* parent = nullptr);

    const QList<GroupItem>& dataArray() const { return dataArray_; }
    // Asks for the root's groups; changed() follows when some came (an empty answer only empties
    // the list).
    void doGetDatas();

signals:
    void changed();

private:
    ContactListService& service_;
    const std::shared_ptr<Session> session_;
    QList<GroupItem> dataArray_;
};
