#pragma once

#include "Service/GroupItem.h"
#include "presenter/Presenter.h"

#include <QList>

class ContactListService;

// The groups right under the organisation's root, as the contacts tab lists them.
class RootGroups : public Presenter {
    Q_OBJECT
public:
    explicit RootGroups(ContactListService& service, QObject* parent = nullptr);

    const QList<GroupItem>& dataArray() const { return dataArray_; }
    // Asks for the root's groups; changed() follows when some came (an empty answer only empties
    // the list).
    void doGetDatas();

signals:
    void changed();

private:
    ContactListService& service_;
    QList<GroupItem> dataArray_;
};
