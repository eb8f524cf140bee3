/*
 * Centres a fixed-size icon with its caption in whatever size the cell is given, and places the
 * delete button by the icon's upper right corner. Each fill method sets text, image and
 * editability together, so a refill leaves nothing of the former state.
 */
#include "cell/PlugMangerGridViewCell.h"

#include "DBModel/PlugManageModel.h"
#include "UI_Extensions/UIImageViewLoading.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"

#include <QLabel>

namespace {
constexpr int kIcon = 50;
constexpr int kLabel = 20;
} // namespace

PlugMangerGridViewCell::PlugMangerGridViewCell(QWidget* parent) : RBGridViewCell(parent) {
    iconImageView = new ImageView(contentView());
    iconImageView->setObjectName(QStringLiteral("iconImageView"));
    iconNameLabel = new QLabel(contentView());
    iconNameLabel->setObjectName(QStringLiteral("iconNameLabel"));
    iconNameLabel->setFont(Theme::font(14));
    iconNameLabel->setStyleSheet(QStringLiteral("color: grey; background: transparent;"));
    iconNameLabel->setAlignment(Qt::AlignCenter);
}

void PlugMangerGridViewCell::fillWithObject(const PlugManageModel& model) {
    iconNameLabel->setText(model.iconName);
    UIImageViewLoading::setImageWithString(iconImageView, model.imageUrl, QStringLiteral("plugin_mvk"));
    setEditable(true);
}

void PlugMangerGridViewCell::fillWithEmptyObject() {
    iconNameLabel->setText(QStringLiteral("暂无插件"));
    UIImageViewLoading::setImageWithString(iconImageView, QString(), QStringLiteral("noplugin"));
    // The placeholder stands for no plugin, so it isn't offered for editing.
    setEditable(false);
}

void PlugMangerGridViewCell::resizeEvent(QResizeEvent* event) {
    RBGridViewCell::resizeEvent(event);
    const int x = (width() - kIcon) / 2;
    // In an 80 by 80 cell the icon lands at 15, 5, the caption gets the 25 px from 55 down, and
    // the delete button's offset comes to 50, 5.
    const int y = (height() - kIcon - kLabel) / 2;
    iconImageView->setGeometry(x, y, kIcon, kIcon);
    iconNameLabel->setGeometry(0, y + kIcon, width(), height() - y - kIcon);
    setDeleteButtonOffset(QPoint(x + kIcon - 15, y));
}
