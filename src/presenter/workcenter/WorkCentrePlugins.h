#pragma once

#include "DBModel/PluginDB.h"
#include "presenter/Presenter.h"

#include <QString>

#include <memory>
#include <vector>

class Session;

// The work centre's two plugin lists as the store holds them, each in its "sort" order: the data
// plugins that are shown (their figures, whatever their position) and the shown function plugins of
// the work centre. Every read asks each data plugin's own address for its figure anew while the agent
// is signed in; until one comes, a figure is the stored value, else "--". A reply that comes after a
// later read, or after the presenter is gone, is dropped; a failed or empty one changes nothing.
class WorkCentrePlugins : public Presenter {
    Q_OBJECT
public:
    // Empty lists without a session.
    explicit WorkCentrePlugins(std::shared_ptr<Session> session, QObject* parent = nullptr);

    // Reads both lists again and asks for every figure.
    void reload();

    const std::vector<PluginDB>& statistics() const { return statistics_; }
    const std::vector<PluginDB>& functions() const { return functions_; }
    // What the figure of statistics()[index] shows now.
    const std::vector<QString>& figures() const { return figures_; }

    // The figure a data plugin shows before its address answered.
    static QString storedFigure(const PluginDB& plugin);

signals:
    // Both lists were read again: every row and figure is to be shown anew.
    void changed();
    // One figure arrived.
    void figureChanged(int index, const QString& value);

private:
    void askFigures();

    const std::shared_ptr<Session> session_;
    std::vector<PluginDB> statistics_;
    std::vector<PluginDB> functions_;
    std::vector<QString> figures_;
    quint64 read_ = 0; // which read a figure's reply belongs to
};
