/*
 * Lets the agent arrange one position's plugins in two in-memory lists and then store the result.
 * load() fills the lists through readLists() once the server request has ended; show(), hide() and
 * exchange() move entries between or within them, and save() hands both to writeLists(). Until
 * save() the store knows nothing of the changes, and another load() replaces the lists with what
 * is stored.
 */
#include "presenter/workcenter/PluginChoice.h"

#include "DBModel/PluginDB.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"

#include <QPointer>

PluginChoice::PluginChoice(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

void PluginChoice::load(qint64 position) {
    position_ = position;
    emit busy(QString());
    QPointer<PluginChoice> self(this);
    auto finish = [self] {
        if (!self) {
            return;
        }
        emit self->busyEnded();
        self->readLists();
    };
    if (session_) {
        session_->requests().getPlugin(finish);
    } else {
        // No request is made without a session, yet finish still runs, so the busy state ends and
        // the empty lists count as read.
        dispatch::runOnMain(finish);
    }
}

void PluginChoice::readLists() {
    shown_.clear();
    hidden_.clear();
    if (const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr) {
        // Both lists come from one sorted read, so each keeps the stored order after the split
        // below.
        const std::vector<PluginDB> rows =
            store->main().fetch<PluginDB>(store::key(&PluginDB::position_id) == position_ &&
                                              store::key(&PluginDB::category_id) != PluginDB::kDataCategory,
                                          {store::asc(&PluginDB::sort)});
        for (const PluginDB& row : rows) {
            // Missing columns get plain defaults: id 0, empty texts, and a missing load flag puts
            // the plugin in the hidden list.
            PlugManageModel model{row.pluginId.value_or(0), row.name.value_or(QString()),
                                  row.icon.value_or(QString())};
            (row.load.value_or(false) ? shown_ : hidden_).append(model);
        }
    }
    loaded_ = true;
    emit changed();
}

bool PluginChoice::show(int hiddenIndex) {
    if (hiddenIndex < 0 || hiddenIndex >= hidden_.size()) {
        return false;
    }
    shown_.append(hidden_.takeAt(hiddenIndex));
    emit changed();
    return true;
}

bool PluginChoice::hide(int shownIndex) {
    if (shownIndex < 0 || shownIndex >= shown_.size()) {
        return false;
    }
    hidden_.append(shown_.takeAt(shownIndex));
    emit changed();
    return true;
}

// Unlike show() and hide() this emits no changed(); the caller learns of the swap from the result.
bool PluginChoice::exchange(int from, int to) {
    if (from < 0 || to < 0 || from >= shown_.size() || to >= shown_.size()) {
        return false;
    }
    shown_.swapItemsAt(from, to);
    return true;
}

bool PluginChoice::save() {
    emit busy(QStringLiteral("保存中"));
    // Before the first read the lists are empty because nothing was loaded, so the write is
    // skipped and counts as a success. Once loaded, a missing session or store makes writeLists()
    // fail.
    const bool saved = !loaded_ || writeLists();
    emit busyEnded();
    if (!saved) {
        // The choice stays in the lists: the agent may try again.
        Log::info(QStringLiteral("plugin manager: the plugins' order could not be saved"));
        emit toast(QStringLiteral("保存失败"));
        return false;
    }
    // Without a session nothing was written, and no screen shows its plugins.
    if (session_) {
        session_->announcePluginsChanged();
    }
    return true;
}

bool PluginChoice::writeLists() {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    const qint64 position = position_;
    // Both lists go through one write call, whose result is the answer for the two together.
    return store && store->write([&](store::WriteContext& w) {
        const auto write = [&](const QList<PlugManageModel>& list, bool load) {
            qint64 sort = 1;
            for (const PlugManageModel& model : list) {
                // Matched by plugin and position together, so a row with the same pluginId at
                // another position keeps its own flag and order.
                std::optional<PluginDB> row =
                    w.first<PluginDB>(store::key(&PluginDB::pluginId) == model.pluginId &&
                                      store::key(&PluginDB::position_id) == position);
                if (row) {
                    row->load = load;
                    row->sort = sort;
                    w.update(*row);
                }
                // Counts on even when the row is gone from the store: if the second of three
                // plugins is missing, the others still get 1 and 3, which keeps their order.
                ++sort;
            }
        };
        write(shown_, true);
        write(hidden_, false);
    });
}
