/*
 * Supplies the work centre with its shown plugins and keeps the data plugins' figures up to date.
 * reload() reads both lists from the store, fills figures_ with stored values, emits changed() and
 * then sends one request per data plugin. Each reply replaces a single entry and emits
 * figureChanged(). figures_ runs parallel to statistics_, so one index serves both, and read_ ties
 * a reply to the read that asked for it.
 */
#include "presenter/workcenter/WorkCentrePlugins.h"

#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "request/HttpPluginRequests.h"

#include <QPointer>

WorkCentrePlugins::WorkCentrePlugins(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {
    // A read made while the store was still being opened found nothing: it is made again once the store has
    // opened. A presenter not read yet waits for its screen's first read.
    whenStoreOpen(session_, [this] {
        // read_ counts finished reads, so 0 means that no screen has asked for the lists yet.
        if (read_ > 0) {
            reload();
        }
    });
}

QString WorkCentrePlugins::storedFigure(const PluginDB& plugin) {
    const QString stored = plugin.stactisValue.value_or(QString());
    return stored.isEmpty() ? QStringLiteral("--") : stored;
}

void WorkCentrePlugins::reload() {
    statistics_.clear();
    functions_.clear();
    if (const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr) {
        statistics_ =
            store->main().fetch<PluginDB>(store::key(&PluginDB::category_id) == PluginDB::kDataCategory &&
                                              store::key(&PluginDB::load) == true,
                                          {store::asc(&PluginDB::sort)});
        functions_ = store->main().fetch<PluginDB>(
            store::key(&PluginDB::position_id) == PluginDB::kWorkCentrePosition &&
                store::key(&PluginDB::category_id) != PluginDB::kDataCategory &&
                store::key(&PluginDB::load) == true,
            {store::asc(&PluginDB::sort)});
    }
    figures_.clear();
    // Filled before changed() is emitted, so a slot finds a figure for every row of statistics_.
    for (const PluginDB& plugin : statistics_) {
        figures_.push_back(storedFigure(plugin));
    }
    // Raised before the new requests go out: a reply asked for under read 1 that arrives when
    // read_ is 2 no longer matches and is dropped.
    ++read_;
    emit changed();
    askFigures();
}

void WorkCentrePlugins::askFigures() {
    if (!session_ || !session_->isLogined()) {
        return;
    }
    QPointer<WorkCentrePlugins> self(this);
    const quint64 read = read_;
    // The figures are asked as the session's agent, and no more once his session ended.
    const RequestContext context = Session::contextOf(session_);
    for (size_t i = 0; i < statistics_.size(); ++i) {
        const PluginDB& plugin = statistics_[i];
        HttpPluginData::requestWithUrl(
            context, plugin.request_url.value_or(QString()), plugin.start_args.value_or(QString()),
            [self, read, i](const QString& value) {
                // The null test must come first, as the other tests read through self. An empty
                // reply keeps the figure already shown.
                if (!self || self->read_ != read || value.isEmpty() || i >= self->figures_.size()) {
                    return;
                }
                self->figures_[i] = value;
                emit self->figureChanged(int(i), value);
            },
            {});
    }
}
