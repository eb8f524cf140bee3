/*
 * Shows a plugin's stored state on a switch and turns a tap into a request: tapSwitch puts the
 * switch back and emits, and a new state appears once configWithPlugin brings the changed row.
 */
#include "cell/PluginDataCell.h"

#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

PluginDataCell::PluginDataCell(QWidget* parent) : QWidget(parent) {
    // Without a paintEvent of its own, a QWidget subclass needs this to paint its style sheet
    // background.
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
    // Unlike toggled, clicked isn't emitted by setChecked, so filling the cell or putting the
    // switch back doesn't count as a tap.
    connect(switchOn, &QCheckBox::clicked, this, &PluginDataCell::tapSwitch);
}

void PluginDataCell::configWithPlugin(const PluginDB& row) {
    plugin = row;
    labelName->setText(row.name.value_or(QString()));
    switchOn->setChecked(row.load.value_or(false));
}

void PluginDataCell::tapSwitch() {
    // The switch flipped itself; it shows what is stored until the save has answered.
    switchOn->setChecked(plugin.load.value_or(false));
    emit switchTapped();
}
