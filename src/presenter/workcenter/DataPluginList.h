#pragma once

#include "DBModel/PluginDB.h"
#include "presenter/Presenter.h"

#include <memory>
#include <vector>

class Session;

// Every data plugin of the shop, shown or not, in "sort" order, each with its switch: one that is on
// shows its figure on the work centre. The list is read once the plugin list has been asked of the
// server, answered or not. A switch is saved in the store at once and sent nowhere.
class DataPluginList : public Presenter {
    Q_OBJECT
public:
    // The list stays empty without a session.
    explicit DataPluginList(std::shared_ptr<Session> session, QObject* parent = nullptr);

    // Asks the server for the plugin list under the busy indicator, then reads the list.
    void load();
    bool isLoaded() const { return loaded_; }
    const std::vector<PluginDB>& rows() const { return rows_; }

    // Flips the stored shown flag of row index (the stored one, not what the switch shows), saves it
    // and tells the screens that show plugins. Whatever the outcome, rowChanged tells what the row
    // holds now: a row gone from the store or a failed save leaves it as it was.
    void toggle(int index);

signals:
    // The list was read.
    void changed();
    void rowChanged(int index);

private:
    void readRows();

    const std::shared_ptr<Session> session_;
    std::vector<PluginDB> rows_;
    bool loaded_ = false;
};
