#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "presenter/workcenter/DataPluginList.h"

#include <QList>

class EmptyListCell;
class PluginDataCell;
class QVBoxLayout;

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
    bool isLoaded() const { return list_->isLoaded(); }

protected:
    void viewDidLoad() override;

private:
    // Of the sign-in the screen was opened in (empty without one).
    DataPluginList* list_;
    QVBoxLayout* rows_;
    QList<PluginDataCell*> cells_;
    // Says so when the shop has no data plugins, instead of a blank screen.
    EmptyListCell* empty_;
};
