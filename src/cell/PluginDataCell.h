#pragma once

#include "DBModel/PluginDB.h"

#include <QWidget>

class QCheckBox;
class QLabel;

// A data plugin with its switch: on shows its figure on the work centre.
class PluginDataCell : public QWidget {
    Q_OBJECT
public:
    explicit PluginDataCell(QWidget* parent = nullptr);

    void configWithPlugin(const PluginDB& plugin);
    // Flips the stored flag (not the switch's), saves it and announces that the plugins changed.
    void tapSwitch();

    QLabel* labelName;
    QCheckBox* switchOn;
    PluginDB plugin;
};
