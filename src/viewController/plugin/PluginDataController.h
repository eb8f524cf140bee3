#pragma once

#include "UI_Extensions/QWBaseController.h"

#include <QList>

#include <memory>

class EmptyListCell;
class PluginDataCell;
class QVBoxLayout;
class Session;

// Every data plugin of the shop with its switch, in "sort" order; the list
// is read after a refresh of the plugins from the server, failed or not.
// Under ("Main", "PluginDataVC").
class PluginDataController : public QWBaseController {
    Q_OBJECT
public:
    // Bound to the session of this moment: it lists and switches that sign-in's plugins.
    explicit PluginDataController(QWidget* parent = nullptr);
    static void registerScreen();

    void getData();
    QList<PluginDataCell*> cells() const { return cells_; }
    bool isLoaded() const { return loaded_; }

protected:
    void viewDidLoad() override;

private:
    // Null when made with no session: the list is then empty.
    const std::shared_ptr<Session> session_;
    QVBoxLayout* rows_;
    QList<PluginDataCell*> cells_;
    // Says so when the shop has no data plugins, instead of a blank screen.
    EmptyListCell* empty_;
    bool loaded_ = false;
};
