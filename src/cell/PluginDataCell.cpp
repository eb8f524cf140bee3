#include "cell/PluginDataCell.h"

#include "DBModel/UserStore.h"
#include "LogicManager/Session.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

PluginDataCell::PluginDataCell(std::shared_ptr<store::Store> store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PluginDataCell { background: white; border-bottom: 1px solid #E5E5E5; }"));
    setFixedHeight(44);
    labelName = new QLabel(this);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setFont(Theme::font(15));
    labelName->setTextFormat(Qt::PlainText);
    switchOn = new Switch(this);
    switchOn->setObjectName(QStringLiteral("switchOn"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->addWidget(labelName, 1);
    layout->addWidget(switchOn);
    connect(switchOn, &QCheckBox::clicked, this, &PluginDataCell::tapSwitch);
}

void PluginDataCell::configWithPlugin(const PluginDB& row) {
    plugin = row;
    labelName->setText(row.name.value_or(QString()));
    switchOn->setChecked(row.load.value_or(false));
}

void PluginDataCell::tapSwitch() {
    const std::shared_ptr<store::Store>& store = store_;
    std::optional<PluginDB> stored = store ? store->main().get<PluginDB>(plugin.id) : std::nullopt;
    if (!stored) {
        switchOn->setChecked(plugin.load.value_or(false));
        return;
    }
    stored->load = !stored->load.value_or(false);
    const PluginDB changed = *stored;
    if (!store->write([&](store::WriteContext& w) { w.update(changed); })) {
        Log::info(QStringLiteral("data plugin: the switch could not be saved"));
        switchOn->setChecked(plugin.load.value_or(false));
        return;
    }
    plugin = changed;
    switchOn->setChecked(changed.load.value_or(false));
    emit Session::announcer().pluginsChanged();
}
