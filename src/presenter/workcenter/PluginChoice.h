#pragma once

#include "DBModel/PlugManageModel.h"
#include "presenter/Presenter.h"

#include <QList>

#include <memory>

class Session;

// Which function plugins of one position show, and in what order: the shown list and the hidden one,
// read from the store once the plugin list has been asked of the server (answered or not). The lists
// change only here, in memory; save() writes every listed plugin's shown flag and place, each list
// numbered from 1, and tells the screens that show plugins. Data plugins are not chosen here.
class PluginChoice : public Presenter {
    Q_OBJECT
public:
    // The lists stay empty without a session.
    explicit PluginChoice(std::shared_ptr<Session> session, QObject* parent = nullptr);

    // Asks the server for the plugin list under the busy indicator, then reads the position's lists.
    void load(qint64 position);
    // Whether the lists have been read yet.
    bool isLoaded() const { return loaded_; }

    const QList<PlugManageModel>& shown() const { return shown_; }
    const QList<PlugManageModel>& hidden() const { return hidden_; }

    // A hidden plugin goes to the end of the shown ones, a shown one to the end of the hidden ones,
    // two shown ones change places; an index outside its list changes nothing. Each answers whether
    // the lists changed.
    bool show(int hiddenIndex);
    bool hide(int shownIndex);
    bool exchange(int from, int to);

    // Writes the lists; answers whether the write went through (nothing to write before the lists
    // were read goes through). A failure is told to the agent and leaves the lists as they are.
    bool save();

signals:
    // The lists were read or changed.
    void changed();

private:
    void readLists();
    bool writeLists();

    const std::shared_ptr<Session> session_;
    qint64 position_ = 1;
    bool loaded_ = false;
    QList<PlugManageModel> shown_;
    QList<PlugManageModel> hidden_;
};
