/*
 * Reads the data plugins from the local store and flips their switches there. load() asks the
 * server first, but the rows come from the store, not from the reply: the callback carries no data
 * and leads to readRows(). toggle() works on the stored row and copies it into rows_ once the
 * write has gone through, so list and store stay in step.
 */
#include "presenter/workcenter/DataPluginList.h"

#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"

#include <QPointer>

DataPluginList::DataPluginList(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

void DataPluginList::load() {
    emit busy(QString());
    QPointer<DataPluginList> self(this);
    auto finish = [self] {
        if (!self) {
            return;
        }
        emit self->busyEnded();
        // The merge of the fresh list is begun before this runs: read after it.
        dispatch::runOnMain([self] {
            if (self) {
                self->readRows();
            }
        });
    };
    if (session_) {
        session_->requests().getPlugin(finish);
    } else {
        // Without a session the same path still ends the busy state and leads to an empty list
        // that counts as loaded.
        finish();
    }
}

void DataPluginList::readRows() {
    rows_.clear();
    if (const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr) {
        rows_ = store->main().fetch<PluginDB>(store::key(&PluginDB::category_id) == PluginDB::kDataCategory,
                                              {store::asc(&PluginDB::sort)});
    }
    loaded_ = true;
    emit changed();
}

void DataPluginList::toggle(int index) {
    if (index < 0 || size_t(index) >= rows_.size()) {
        return;
    }
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    // Fetched again by id, since the store may have changed after rows_ was read; writing back the
    // cached copy would undo such changes.
    std::optional<PluginDB> stored = store ? store->main().get<PluginDB>(rows_[index].id) : std::nullopt;
    if (!stored) {
        emit rowChanged(index);
        return;
    }
    // A flag that was never set counts as off, so its first flip turns it on.
    stored->load = !stored->load.value_or(false);
    const PluginDB changed = *stored;
    if (!store->write([&](store::WriteContext& w) { w.update(changed); })) {
        Log::info(QStringLiteral("data plugin: the switch could not be saved"));
        emit rowChanged(index);
        return;
    }
    rows_[index] = changed;
    emit rowChanged(index);
    // A stored row can be found only through a session, so session_ is not null here.
    session_->announcePluginsChanged();
}
