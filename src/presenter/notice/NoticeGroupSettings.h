#pragma once

#include "platform/store/Entity.h"
#include "presenter/Presenter.h"

#include <QString>

#include <memory>
#include <optional>

namespace store {
class Store;
}

// A notice group's settings: its notify switch and the deletion of its notices.
class NoticeGroupSettings : public Presenter {
    Q_OBJECT
public:
    // The group's head as its settings show it.
    struct Head {
        QString name;
        QString tips;
        QString picture;
    };

    NoticeGroupSettings(std::shared_ptr<store::Store> store, store::ObjectId group,
                        QObject* parent = nullptr);

    // Nothing when the group is not stored.
    std::optional<Head> head() const;
    // The stored switch: off when the group is not stored.
    bool notifies() const;
    // Stores the switch; when that fails the switch is shown as stored again (notifyChanged).
    void setNotify(bool on);
    // Deletes the group's notices; the group itself stays.
    void deleteNotices();

signals:
    // The switch as stored.
    void notifyChanged(bool on);

private:
    std::shared_ptr<store::Store> store_;
    store::ObjectId group_;
};
