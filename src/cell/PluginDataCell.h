#pragma once

#include "DBModel/PluginDB.h"

#include <QWidget>

class QCheckBox;
class QLabel;

// A data plugin with its switch: on shows its figure on the work centre. A tap on the switch is
// told by switchTapped; the switch shows what the cell is given next, not the tap.
class PluginDataCell : public QWidget {
    Q_OBJECT
public:
    explicit PluginDataCell(QWidget* parent = nullptr);

    void configWithPlugin(const PluginDB& plugin);
    // The agent tapped the switch.
    void tapSwitch();

    QLabel* labelName;
    QCheckBox* switchOn;
    PluginDB plugin;

signals:
    void switchTapped();
};
