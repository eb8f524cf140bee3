#pragma once

#include "DBModel/PluginDB.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
namespace store {
class Store;
} // namespace store

// A data plugin with its switch: on shows its figure on the work centre.
class PluginDataCell : public QWidget {
    Q_OBJECT
public:
    // The switch is saved in the store the plugin was read from.
    explicit PluginDataCell(std::shared_ptr<store::Store> store, QWidget* parent = nullptr);

    void configWithPlugin(const PluginDB& plugin);
    // Flips the stored flag (not the switch's), saves it and announces that the plugins changed.
    void tapSwitch();

    QLabel* labelName;
    QCheckBox* switchOn;
    PluginDB plugin;

private:
    const std::shared_ptr<store::Store> store_;
};
